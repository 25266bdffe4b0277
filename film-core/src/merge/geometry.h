#pragma once
// The geometry of photos taken by turning the camera about one point: every
// photo differs from the others by a rotation only, and all share one focal
// length f in full-size pixels, with the principal point at the photo's
// centre and no lens distortion.
//
// Conventions, all in 64-bit floats: a Pose's rotation R carries a
// direction d of the panorama's frame into the photo's camera frame (R·d);
// pixel (x, y) looks along the camera vector (x − cx, y − cy, f), so along
// Rᵀ·(x − cx, y − cy, f) in the panorama's frame. Pixel column c covers
// [c, c + 1). A direction c of a camera frame projects to
// (f·c_x / c_z + cx, f·c_y / c_z + cy), defined only for c_z > 1e-9.
//
// Everything here runs on the caller's thread, one call at a time; random
// states belong to the caller, so the same inputs give the same answers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace orvan::geometry {

using Vec3 = std::array<double, 3>;
// Row-major: m[3 × row + column].
using Mat3 = std::array<double, 9>;

inline constexpr Mat3 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// ---- 3 × 3 algebra ----

double dot(const Vec3& a, const Vec3& b) noexcept;
Vec3 cross(const Vec3& a, const Vec3& b) noexcept;
// a divided by its length, the length floored at 1e-300.
Vec3 normalised(const Vec3& a) noexcept;
Vec3 times(const Mat3& m, const Vec3& v) noexcept;
// mᵀ·v.
Vec3 times_transposed(const Mat3& m, const Vec3& v) noexcept;
Mat3 times(const Mat3& a, const Mat3& b) noexcept;
Mat3 transposed(const Mat3& m) noexcept;
// The rotation of a rotation vector (Rodrigues); the identity below a
// length of 1e-12.
Mat3 rotation_of(const Vec3& omega) noexcept;
// Row r of m.
Vec3 row(const Mat3& m, std::size_t r) noexcept;

// Solves a·x = b for a dense n × n system (row-major), in place, by
// Gaussian elimination with partial pivoting: each column's pivot is the
// row with the largest absolute value from the column down (of equal ones,
// the later row). A pivot below `smallest_pivot` in absolute value fails.
// On success `b` holds x.
bool solve(std::vector<double>& a, std::vector<double>& b, std::size_t n,
           double smallest_pivot = 1e-300);

// ---- Photos and matches ----

// A point pair: (x1, y1) in the first photo of a pair, (x2, y2) in the
// second, full-size pixels.
struct Match {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const Match&) const = default;
};

// The matches between photos i < j (the first photo of each match is i).
struct Edge {
    std::size_t i = 0, j = 0;
    std::vector<Match> matches;
    bool operator==(const Edge&) const = default;
};

struct Pose {
    double cx = 0, cy = 0;
    Mat3 rotation = kIdentity;
};

// The unit camera vector of pixel (x, y) of a photo centred at (cx, cy).
Vec3 bearing(double x, double y, double cx, double cy, double f) noexcept;

// A camera direction in pixels, or none when c_z is not above 1e-9.
std::optional<std::array<double, 2>> project(const Vec3& c, double cx, double cy,
                                             double f) noexcept;

// Where pixel (x, y) of photo `from` lands in photo `to`: its direction
// through from's rotation, projected into `to`; none when behind it.
std::optional<std::array<double, 2>> transfer(const Pose& from, const Pose& to, double f, double x,
                                              double y) noexcept;

// ---- Rotation between two photos (from matches) ----

// The rotation R with R·a1 along b1 and R·a2 in the plane of b1 and b2, on
// b2's side; none when either pair is (nearly) parallel.
std::optional<Mat3> rotation_from_pairs(const Vec3& a1, const Vec3& a2, const Vec3& b1,
                                        const Vec3& b2) noexcept;

// The 64-bit xorshift (13, 7, 17): advances the state and returns it.
std::uint64_t next_random(std::uint64_t& state) noexcept;

struct Rotation {
    Mat3 rotation = kIdentity;
    std::vector<std::size_t> inliers;  // ascending
};

// The rotation carrying bearings of the first photo (centre1) onto those of
// the second (centre2) that the most matches agree with to within
// `threshold` pixels in the second photo, from `rounds` random pairs of
// matches drawn from `state` (of equal counts the earlier round wins).
// None for fewer than 6 matches (nothing is drawn) or when no round gave a
// rotation.
std::optional<Rotation> ransac_rotation(std::span<const Match> matches,
                                        std::array<double, 2> centre1,
                                        std::array<double, 2> centre2, double f, double threshold,
                                        std::size_t rounds, std::uint64_t& state);

// ---- All photos at once ----

// Levenberg–Marquardt over every photo's rotation but the anchor's and the
// focal length's scale, minimising the reprojection errors of the matches
// both ways; at most `rounds` rounds. Overwrites the rotations (the
// anchor's stays) and returns the refined focal length.
double refine(std::span<Pose> poses, double f, std::span<const Edge> edges, std::size_t anchor,
              std::size_t rounds);

// The edges in order, each keeping only the matches whose first point,
// carried into the second photo by the poses, lands closer than
// `threshold` pixels to its partner. Edges left empty stay.
std::vector<Edge> keep_consistent(std::span<const Edge> edges, std::span<const Pose> poses,
                                  double f, double threshold);

// The rotation L that levels the set: its rows are the new right, down and
// forward axes in the panorama's frame. Down is the normal of the plane in
// which the photos' horizontal axes lie, turned the way their rows run (the
// photos' mean vertical for one photo, or when the axes are so nearly
// parallel that they span no plane); forward is the mean viewing direction
// without its vertical part.
Mat3 level(std::span<const Pose> poses);

}  // namespace orvan::geometry
