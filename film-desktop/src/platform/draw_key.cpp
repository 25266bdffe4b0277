/*
 * Folds what a frame would draw into a running 64-bit hash: the display's fields first, then the
 * sizes, contents and commands of each list in drawing order, then a final mix. Sizes go in ahead
 * of their buffers, so bytes moved from one buffer to the next change the key.
 */
#include "platform/draw_key.h"

#include <cstring>

namespace orvan::platform {

namespace {

// A word-at-a-time mix: a frame's lists are megabytes, hashed every frame.
class Hasher {
  public:
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        std::uint64_t w = 0;
        for (; n >= 8; n -= 8, p += 8) {
            std::memcpy(&w, p, 8);
            word(w);
        }
        // The last 1 to 7 bytes leave the top byte of the word free on a little-endian machine,
        // and their count goes there: 01 02 03 becomes 0x0300000000030201, unlike 01 02 03 00.
        if (n > 0) {
            w = 0;
            std::memcpy(&w, p, n);
            word(w ^ (std::uint64_t{n} << 56));
        }
    }
    void word(std::uint64_t w) {
        h_ ^= w * 0x9E3779B97F4A7C15ull;
        h_ = ((h_ << 29) | (h_ >> 35)) * 0xBF58476D1CE4E5B9ull;
    }
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    std::uint64_t done() const {
        std::uint64_t h = h_;
        h ^= h >> 31;
        h *= 0x94D049BB133111EBull;
        return h ^ (h >> 29);
    }

  private:
    std::uint64_t h_ = 0x243F6A8885A308D3ull;
};

}  // namespace

std::uint64_t draw_key(const ImDrawData& data, std::uint64_t textures) {
    Hasher h;
    h.value(textures);
    h.value(data.Valid);
    h.value(data.DisplayPos);
    h.value(data.DisplaySize);
    h.value(data.FramebufferScale);
    h.value(data.CmdListsCount);
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        h.value(list.VtxBuffer.Size);
        h.bytes(list.VtxBuffer.Data,
                sizeof(ImDrawVert) * static_cast<std::size_t>(list.VtxBuffer.Size));
        h.value(list.IdxBuffer.Size);
        h.bytes(list.IdxBuffer.Data,
                sizeof(ImDrawIdx) * static_cast<std::size_t>(list.IdxBuffer.Size));
        h.value(list.CmdBuffer.Size);
        // Hashed field by field, since raw bytes of the whole struct would bring in any padding.
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            h.value(cmd.ClipRect);
            h.value(cmd.TextureId);
            h.value(cmd.VtxOffset);
            h.value(cmd.IdxOffset);
            h.value(cmd.ElemCount);
            h.value(reinterpret_cast<std::uintptr_t>(cmd.UserCallback));
            h.value(cmd.UserCallbackData);
        }
    }
    return h.done();
}

}  // namespace orvan::platform
