#pragma once
// The RAW helper's answer: what one call of the RAW reader gave, as the
// helper process writes it into shared memory for the program.
//
// The program trusts nothing in it. LibRaw runs in the helper, and a file
// crafted against LibRaw may have taken the helper over, so every size,
// count, code and text is checked before use; an answer that fails any
// check is damaged, never half read.
//
// Layout, in the machine's byte order (both sides are this build): a
// header (magic, kind), then the record of that kind. A decoded picture
// comes as its description, the levels that normalise it, and from
// kSamplesAt (a page boundary) to the end of the answer the sensor's 16-bit
// samples of the picture, width × height × samples per pixel: half the
// bytes of the floats, which the program then makes itself with the same
// normalisation as the reader (adapter::normalise_rows).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adapter.h"
#include "photo/raw.h"

namespace orvan::raw_answer {

enum class Kind : std::uint32_t {
    Decoded = 1,   // a picture: RawData and its samples
    Failed = 2,    // the reader's error text
    Preview = 3,   // the embedded JPEG and its orientation
    Metadata = 4,  // the capture metadata
    Nothing = 5,   // no preview, or no metadata
};

inline constexpr std::size_t kSamplesAt = 32768;

// An error text longer than this is damaged.
inline constexpr std::size_t kMaxText = 4096;

// No answer is larger than the largest picture's samples after the header.
inline constexpr std::uint64_t kMaxSize = kSamplesAt + raw::kMaxPixels * 4 * sizeof(std::uint16_t);

// The helper's side. A decoded answer is written in two steps: its samples
// into place at kSamplesAt, then its header.
std::uint64_t decoded_size(const RawData& picture);
void write_decoded_header(const RawData& picture, const adapter::Levels& levels,
                          std::span<std::uint8_t> answer);
std::vector<std::uint8_t> failed(std::string_view text);
std::vector<std::uint8_t> preview(const RawPreview& preview);
std::vector<std::uint8_t> metadata(const RawMetadata& metadata);
std::vector<std::uint8_t> nothing();

// The program's side: an answer checked whole.
struct Answer {
    Kind kind = Kind::Nothing;
    RawData picture;                        // Decoded, samples left empty
    adapter::Levels levels{};               // Decoded
    std::span<const std::uint16_t> sensor;  // Decoded: inside the answer's bytes
    std::string text;                       // Failed
    RawPreview preview;                     // Preview
    RawMetadata metadata;                   // Metadata
};

// Nothing when the bytes are not a well-formed answer.
std::optional<Answer> read(std::span<const std::uint8_t> bytes);

}  // namespace orvan::raw_answer
