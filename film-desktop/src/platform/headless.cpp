#include "platform/headless.h"

#include "platform/fonts.h"
#include "platform/ui_memory.h"

namespace orvan::platform {

HeadlessGui::HeadlessGui(float width, float height, bool fonts) {
    previous_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    if (fonts) fonts::install();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
}

HeadlessGui::~HeadlessGui() {
    ui_memory::forget(context_);
    ImGui::SetCurrentContext(context_);
    fonts::forget(ImGui::GetIO().Fonts);
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_ == context_ ? nullptr : previous_);
}

void HeadlessGui::frame(const std::function<void()>& body, float seconds) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().DeltaTime = seconds;
    ImGui::NewFrame();
    body();
    ImGui::Render();
}

}  // namespace orvan::platform
