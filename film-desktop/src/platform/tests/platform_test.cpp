// The window-free platform layer: channels tell empty from closed, the fonts
// carry every symbol the pages draw, the per-id memory keeps values apart by
// type, and textures are named and freed with their last handle.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/channel.h"
#include "platform/fonts.h"
#include "platform/headless.h"
#include "platform/textures.h"
#include "platform/ui_memory.h"
#include "platform/workers.h"

namespace orvan::platform {
namespace {

TEST(Channel, TellsEmptyFromClosedAndSendersFromListeners) {
    auto [tx, rx] = channel::make<int>();
    int v = 0;
    EXPECT_EQ(rx.try_receive(v), channel::Got::empty);
    EXPECT_TRUE(tx.send(4));
    tx.reset();
    EXPECT_EQ(rx.try_receive(v), channel::Got::value);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(rx.try_receive(v), channel::Got::closed);

    auto [tx2, rx2] = channel::make<int>();
    EXPECT_TRUE(tx2.wanted());
    rx2.close();
    EXPECT_FALSE(tx2.wanted());
    EXPECT_FALSE(tx2.send(1));
}

TEST(Channel, AWaitEndsWithAValueTheTimeLimitOrTheLastSender) {
    auto [tx, rx] = channel::make<int>();
    int v = 0;
    EXPECT_EQ(rx.receive_for(v, std::chrono::milliseconds(20)), channel::Got::empty);
    std::thread t([tx = std::move(tx)]() mutable { tx.send(7); });
    EXPECT_EQ(rx.receive(v), channel::Got::value);
    t.join();
    EXPECT_EQ(v, 7);
    EXPECT_EQ(rx.receive(v), channel::Got::closed);
}

// The owner's wait ends only once every body has returned and what it
// captured is gone; a finished thread is joined when the next starts.
TEST(Workers, TheOwnersWaitOutlastsEveryBodyAndItsCaptures) {
    auto held = std::make_shared<int>(0);
    auto [release_tx, release_rx] = channel::make<int>();
    auto [started_tx, started_rx] = channel::make<int>();
    {
        Workers workers;
        workers.start(
            [held, release = std::move(release_rx), started = std::move(started_tx)]() mutable {
                started.send(1);
                int v = 0;
                (void)release.receive(v);  // until the test lets go
            });
        int v = 0;
        ASSERT_EQ(started_rx.receive(v), channel::Got::value);
        EXPECT_EQ(workers.running(), 1u);
        EXPECT_EQ(held.use_count(), 2);
        release_tx.reset();
        workers.join_all();
        EXPECT_EQ(workers.running(), 0u);
        EXPECT_EQ(held.use_count(), 1);

        // Left to the owner's end: the destructor waits.
        workers.start([held] { *held = 5; });
    }
    EXPECT_EQ(*held, 5);
    EXPECT_EQ(held.use_count(), 1);
}

TEST(Fonts, EverySymbolThePagesDrawHasAGlyphInEveryFamily) {
    HeadlessGui gui(800, 600, true);
    ASSERT_TRUE(fonts::installed());
    for (auto family : {fonts::Family::proportional, fonts::Family::semibold,
                        fonts::Family::monospace, fonts::Family::space_grotesk}) {
        for (float size : fonts::sizes(family)) {
            ImFont* f = fonts::get(family, size);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->FontSize, size);
            for (char32_t c : fonts::symbols())
                EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << "U+" << std::hex << static_cast<unsigned>(c) << " at " << size;
            EXPECT_NE(f->FindGlyphNoFallback(U'é'), nullptr);
        }
    }
    // The default font is Inter at the body size.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, fonts::DESKTOP_TEXT.body);
    EXPECT_EQ(fonts::get(fonts::Family::monospace, 11.4f)->FontSize, 11.0f);
    // Phone mode's fonts have them too, one at each of its text sizes, the
    // body size the default; each style finds its own size.
    fonts::install_default();
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, fonts::PHONE_TEXT.body);
    const fonts::TextSizes& p = fonts::PHONE_TEXT;
    for (float size : {p.heading, p.body, p.button, p.monospace, p.small}) {
        for (auto family : {fonts::Family::proportional, fonts::Family::monospace}) {
            ImFont* phone = fonts::get(family, size);
            ASSERT_NE(phone, nullptr);
            EXPECT_EQ(phone->FontSize, size);
            for (char32_t c : fonts::symbols())
                EXPECT_NE(phone->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << "U+" << std::hex << static_cast<unsigned>(c) << " in phone mode";
        }
    }
    EXPECT_EQ(fonts::get(fonts::Family::proportional, 11)->FontSize, 12.0f);
}

TEST(Fonts, TheEmbeddedFilesAreThePackagesFonts) {
    for (auto name :
         {"inter", "inter_semibold", "jetbrains_mono", "dejavu_sans", "space_grotesk"}) {
        const auto bytes = fonts::data(name);
        ASSERT_GT(bytes.size(), 10000u) << name;
        // TrueType or OpenType (CFF) outlines.
        const std::uint32_t tag =
            (std::uint32_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
        EXPECT_TRUE(tag == 0x00010000u || tag == 0x4F54544Fu) << name;
    }
    EXPECT_TRUE(fonts::data("space grotesk").empty());
}

TEST(UiMemory, ValuesOfDifferentTypesNeverCollide) {
    HeadlessGui gui(100, 100);
    const auto id = ui_memory::id("dial", 3);
    EXPECT_EQ(ui_memory::get_f32(id), 0.0f);
    ui_memory::put_f32(id, 2.5f);
    ui_memory::put_u64(id, 9);
    EXPECT_EQ(ui_memory::get_f32(id), 2.5f);
    EXPECT_EQ(ui_memory::get_u64(id), 9u);
    EXPECT_FALSE(ui_memory::get_u64_pair(id));
    ui_memory::put_u64_pair(id, std::pair<std::uint64_t, std::uint64_t>{1, 2});
    EXPECT_EQ(ui_memory::get_u64_pair(id)->second, 2u);
    EXPECT_NE(ui_memory::id("setting_row", reinterpret_cast<const void*>(8)),
              ui_memory::id("setting_row", reinterpret_cast<const void*>(12)));
    // Another context has memory of its own.
    HeadlessGui other(100, 100);
    EXPECT_EQ(ui_memory::get_f32(id), 0.0f);
}

// A GUI gone never leaves its context, nor one gone before it, current:
// Dear ImGui writes into the current context at every allocation.
TEST(HeadlessGui, WhatIsCurrentAfterOneGoesIsAlive) {
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    {  // nested: the outer one is current again
        HeadlessGui outer(100, 100);
        { HeadlessGui inner(100, 100); }
        EXPECT_EQ(ImGui::GetCurrentContext(), outer.context());
    }
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    // Replaced while alive, as a test's fixture replaces its GUI, and the
    // new one gone last.
    auto first = std::make_unique<HeadlessGui>(100, 100);
    auto second = std::make_unique<HeadlessGui>(100, 100);
    first.reset();
    EXPECT_EQ(ImGui::GetCurrentContext(), second->context());
    second->frame([] {});
    second.reset();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

TEST(Textures, LiveAsLongAsTheirHandles) {
    HeadlessTextures store;
    auto photo = store.load("photo", Picture{4, 2, std::vector<std::uint8_t>(32, 9)});
    auto thumb = store.load("thumb /a.jpg", Picture{1, 1, {1, 2, 3, 4}});
    EXPECT_EQ(store.live(), (std::vector<std::string>{"photo", "thumb /a.jpg"}));
    photo.reset();
    EXPECT_EQ(store.live(), (std::vector<std::string>{"thumb /a.jpg"}));
    const Picture big{10, 3, std::vector<std::uint8_t>(120, 200)};
    const Picture small = fitted(big, 4);
    EXPECT_EQ(small.width, 3u);
    EXPECT_EQ(small.height, 1u);
    EXPECT_EQ(small.pixels[0], 200);
}

}  // namespace
}  // namespace orvan::platform
