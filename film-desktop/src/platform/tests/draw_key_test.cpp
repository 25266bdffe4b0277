#include "platform/draw_key.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "platform/headless.h"

namespace orvan::platform {
namespace {

// A frame of a label, a button and a picture, with the pointer at `pointer`;
// the key of what it drew.
std::uint64_t frame_key(HeadlessGui& gui, ImVec2 pointer, std::uint64_t textures = 1,
                        ImTextureID picture = reinterpret_cast<ImTextureID>(7)) {
    gui.io().MousePos = pointer;
    const auto page = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextUnformatted("Nothing is lost in the darks or the brights.");
        ImGui::Button("Export…", ImVec2(120, 30));
        ImGui::Image(picture, ImVec2(100, 80));
        ImGui::End();
    };
    // The frame after an input is the one Dear ImGui has settled.
    gui.frame(page);
    gui.frame(page);
    return draw_key(*ImGui::GetDrawData(), textures);
}

TEST(DrawKey, APointerMovingOverWhatDoesNotReactKeepsTheFrame) {
    HeadlessGui gui(400, 300);
    const std::uint64_t away = frame_key(gui, ImVec2(390, 290));
    EXPECT_EQ(frame_key(gui, ImVec2(380, 280)), away);
    EXPECT_EQ(frame_key(gui, ImVec2(60, 12)), away) << "over the label";
    EXPECT_EQ(frame_key(gui, ImVec2(60, 100)), away) << "over the picture";
}

TEST(DrawKey, WhatTheScreenWouldShowDifferentlyChangesTheKey) {
    HeadlessGui gui(400, 300);
    const std::uint64_t away = frame_key(gui, ImVec2(390, 290));
    EXPECT_NE(frame_key(gui, ImVec2(40, 40)), away) << "the button lights up under the pointer";
    EXPECT_NE(frame_key(gui, ImVec2(390, 290), 2), away) << "a texture made again under one id";
    EXPECT_NE(frame_key(gui, ImVec2(390, 290), 1, reinterpret_cast<ImTextureID>(8)), away)
        << "another texture";
    EXPECT_EQ(frame_key(gui, ImVec2(390, 290)), away);
}

}  // namespace
}  // namespace orvan::platform
