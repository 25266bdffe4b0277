#include "platform/headless.h"

#include <algorithm>
#include <vector>

#include "platform/fonts.h"
#include "platform/ui_memory.h"

namespace orvan::platform {

namespace {

// The contexts of the headless GUIs alive. A GUI that goes makes current
// again only one of them: Dear ImGui counts every allocation in the current
// context, so a destroyed one left current is written to from then on.
std::vector<ImGuiContext*>& live_contexts() {
    static std::vector<ImGuiContext*> live;
    return live;
}

}  // namespace

HeadlessGui::HeadlessGui(float width, float height, bool fonts) {
    previous_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    live_contexts().push_back(context_);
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
    // Another GUI's context stays current; in place of this one comes the
    // one current before it, unless that has gone meanwhile (a GUI replaced
    // by a new one while both lived).
    ImGuiContext* const current = ImGui::GetCurrentContext();
    std::erase(live_contexts(), context_);
    ui_memory::forget(context_);
    ImGui::SetCurrentContext(context_);
    fonts::forget(ImGui::GetIO().Fonts);
    ImGui::DestroyContext(context_);
    ImGuiContext* const back = current != context_ ? current : previous_;
    const auto& live = live_contexts();
    ImGui::SetCurrentContext(std::find(live.begin(), live.end(), back) != live.end() ? back
                                                                                     : nullptr);
}

void HeadlessGui::frame(const std::function<void()>& body, float seconds) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().DeltaTime = seconds;
    ImGui::NewFrame();
    body();
    ImGui::Render();
}

}  // namespace orvan::platform
