/*
 * Makes textures that hold just a name, a size and a counted id, and shrinks pictures to a side
 * limit. A load hands out the owning handle and records a weak one, from which the store later
 * tells what is still held. The shrinking touches no store, and the load here does not call it.
 */
#include "platform/textures.h"

#include <algorithm>

namespace orvan::platform {

namespace {

class Plain final : public Texture {
  public:
    Plain(std::uintptr_t id, std::uint32_t w, std::uint32_t h, std::string name)
        : id_(id), w_(w), h_(h), name_(std::move(name)) {}
    void* id() const override { return reinterpret_cast<void*>(id_); }
    std::uint32_t width() const override { return w_; }
    std::uint32_t height() const override { return h_; }
    const std::string& name() const override { return name_; }

  private:
    std::uintptr_t id_;
    std::uint32_t w_, h_;
    std::string name_;
};

}  // namespace

TextureHandle HeadlessTextures::load(std::string_view name, const Picture& picture) {
    ++uploads_;
    auto t = std::make_shared<Plain>(uploads_, picture.width, picture.height, std::string(name));
    // Held weakly, so the list keeps no texture alive; expired entries stay in it and live skips
    // them.
    made_->push_back(t);
    return t;
}

std::vector<std::string> HeadlessTextures::live() const {
    std::vector<std::string> names;
    for (const auto& w : *made_)
        if (const auto t = w.lock()) names.push_back(t->name());
    return names;
}

Picture fitted(const Picture& picture, std::uint32_t max_side) {
    const std::uint32_t side = std::max(picture.width, picture.height);
    if (max_side == 0 || side <= max_side) return picture;
    // Rounded up so the longer side fits: 5000 with a limit of 2048 gives 7047 / 2048 = 3, then
    // 5000 / 3 = 1666.
    const std::uint32_t f = (side + max_side - 1) / max_side;
    Picture out;
    // A thin side may divide to zero, as 2 / 3 does, so it is held at 1.
    out.width = std::max<std::uint32_t>(1, picture.width / f);
    out.height = std::max<std::uint32_t>(1, picture.height / f);
    out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            std::uint32_t sum[4] = {0, 0, 0, 0};
            std::uint32_t n = 0;
            // The picture bound cuts short a block on a side raised to 1: 2 rows with f = 3
            // average two rows.
            for (std::uint32_t dy = 0; dy < f && y * f + dy < picture.height; ++dy)
                for (std::uint32_t dx = 0; dx < f && x * f + dx < picture.width; ++dx, ++n) {
                    const std::uint8_t* p =
                        &picture.pixels[(std::size_t{y * f + dy} * picture.width + x * f + dx) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            std::uint8_t* o = &out.pixels[(std::size_t{y} * out.width + x) * 4];
            // Adding n / 2 rounds to nearest: a sum of 7 over 4 pixels gives 2, not 1.
            for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
        }
    return out;
}

}  // namespace orvan::platform
