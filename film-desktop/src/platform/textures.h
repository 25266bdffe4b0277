#pragma once
// Named GUI textures. Every picture the program shows goes to the GPU of the
// window under a descriptive name ("photo", "thumb {}", …) with linear
// filtering, clamped edges and no mipmaps. A `Texture` lives as long as its
// last handle: dropping the handle frees it. The window's store uploads
// through OpenGL; the headless store keeps only names and sizes, for tests.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::platform {

// An 8-bit RGBA picture, rows top to bottom, four bytes a pixel.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    bool operator==(const Picture&) const = default;
};

class Texture {
  public:
    virtual ~Texture() = default;
    // What Dear ImGui draws with (ImTextureID).
    virtual void* id() const = 0;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    virtual const std::string& name() const = 0;
};
using TextureHandle = std::shared_ptr<const Texture>;

class TextureStore {
  public:
    virtual ~TextureStore() = default;
    // A picture larger than `max_side` is shrunk to fit first.
    virtual TextureHandle load(std::string_view name, const Picture& picture) = 0;
    // The driver's largest texture side.
    virtual std::uint32_t max_side() const = 0;
};

// A store with no GPU behind it: ids count up from 1, names and sizes are
// kept, and `live` lists the names of the textures not yet dropped.
class HeadlessTextures final : public TextureStore {
  public:
    TextureHandle load(std::string_view name, const Picture& picture) override;
    std::uint32_t max_side() const override { return 16384; }
    std::vector<std::string> live() const;
    std::size_t uploads() const { return uploads_; }

  private:
    std::shared_ptr<std::vector<std::weak_ptr<const Texture>>> made_ =
        std::make_shared<std::vector<std::weak_ptr<const Texture>>>();
    std::size_t uploads_ = 0;
};

// The picture shrunk by whole factors until both sides fit `max_side`
// (a box average of 8-bit values); the same picture when it fits.
Picture fitted(const Picture& picture, std::uint32_t max_side);

}  // namespace orvan::platform
