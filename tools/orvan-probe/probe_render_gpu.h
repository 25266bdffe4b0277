#pragma once
// The render command's GPU path: the photo rendered through the GPU edit
// context, and the comparison of two renders of the same photo.

#include <expected>
#include <string>

#include "linear_image.h"
#include "probe_render.h"

namespace orvan::probe {

// Opens a GPU edit context, uploads the (framed) photo with the lens
// correction and local maps and reads the render back in linear light; `ms`
// gets the time of the upload and the render (not the context's opening).
std::expected<LinearImage, std::string> render_on_gpu(const LinearImage& photo,
                                                      const RenderInputs& in,
                                                      const LensCorrection& lens,
                                                      const LocalMaps* locals, double& ms);

// How far two renders of the same size are apart: the largest and mean
// absolute difference of red, green and blue in linear light, and the share
// of pixels whose 8-bit sRGB codes differ by more than 1 in any channel.
struct RenderDifference {
    double largest = 0;
    double mean = 0;
    double share_8bit = 0;
};
// Renders of different sizes are not compared: "the two renders differ in
// size: …".
std::expected<RenderDifference, std::string> compare_renders(const LinearImage& a,
                                                             const LinearImage& b);

}  // namespace orvan::probe
