#pragma once
// The adapter's LibRaw object: LibRaw itself plus the picture's crop.

#include <libraw/libraw.h>

#include <cstdint>

#include "adapter.h"

namespace orvan::adapter {

class Reader : public LibRaw {
  public:
    Reader() : LibRaw(LIBRAW_OPTIONS_NONE) {}
    ~Reader() override = default;

    // Colour code of picture photosite (row, column), relative to the crop.
    // Only meaningful when the sensor has a colour filter (filters != 0).
    int colour_at(std::int64_t row, std::int64_t column);

    // Sample-source layout code (0, 1, 2, or -1 for none) and its samples
    // per pixel (0 for none).
    std::int32_t layout(std::uint32_t* samples_per_pixel) const;

    int unpack_picture();
    int copy_rows(std::int32_t first_row, std::int32_t row_count, float* out,
                  std::uint64_t out_len);
    int sensor_rows(std::int32_t first_row, std::int32_t row_count, std::uint16_t* out,
                    std::uint64_t out_len);
    // What the normalisation reads of LibRaw, as it holds it now.
    Levels make_levels();
    void fill_info(RawInfo& info);
    void fill_meta(RawMeta& meta) const;
    int preview(const std::uint8_t** data, std::uint64_t* len);
    // Whether the thumbnail LibRaw found is a JPEG, known before unpacking it.
    bool thumbnail_is_jpeg() const;

    bool ready = false;
    std::int32_t crop_top = 0;
    std::int32_t crop_left = 0;
    std::int32_t crop_width = 0;
    std::int32_t crop_height = 0;

  private:
    int correct_phase_one();
    std::uint32_t samples_per_pixel() const;
    bool rows_fit(std::int32_t first_row, std::int32_t row_count, std::uint64_t out_len) const;
    // The first sample of picture row `row` in LibRaw's unpacked data.
    const std::uint8_t* row_start(std::int32_t row) const;
};

}  // namespace orvan::adapter
