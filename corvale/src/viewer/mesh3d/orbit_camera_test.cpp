/*
 * Checks the orbit camera as plain arithmetic, with no window or GL context. Small meshes with a
 * round centre and radius feed the input steps, and the results are compared with values worked
 * out by hand. The matrix is tested through points it projects, and through its row lengths,
 * rather than entry by entry.
 */
#include "corvale/src/viewer/mesh3d/orbit_camera.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "corvale/src/viewer/render/terrain_mesh.hpp"

namespace corvale::viewer {
namespace {

// Sets just the centre and radius, the two mesh fields the camera code reads.
TerrainMesh mesh_with(std::array<float, 3> center, float radius) {
    TerrainMesh m;
    m.center = center;
    m.radius = radius;
    return m;
}

// The clip-space point of a world point.
std::array<float, 4> clip(const std::array<float, 16>& m, std::array<float, 3> p) {
    // Multiplies the column-major matrix by (p, 1): entry m[4 * column + row]. The result is not
    // divided by w, so tests can look at w itself.
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r)
        out[r] = m[0 * 4 + r] * p[0] + m[1 * 4 + r] * p[1] + m[2 * 4 + r] * p[2] + m[3 * 4 + r];
    return out;
}

TEST(OrbitCamera, DefaultsAndEye) {
    const TerrainMesh mesh = mesh_with({0.0f, 3.0f, 0.0f}, 10.0f);
    const OrbitCamera c = default_orbit_camera(mesh);
    EXPECT_EQ(c.yaw, -0.7f);
    EXPECT_EQ(c.pitch, 0.55f);
    // 2.4 radii of 10.
    EXPECT_EQ(c.distance, 24.0f);
    EXPECT_EQ(c.target, mesh.center);
    const auto eye = camera_eye(c);
    EXPECT_NEAR(eye[0], 24.0 * std::cos(0.55) * std::sin(-0.7), 1e-4);
    EXPECT_NEAR(eye[1], 3.0 + 24.0 * std::sin(0.55), 1e-4);
    EXPECT_NEAR(eye[2], 24.0 * std::cos(0.55) * std::cos(-0.7), 1e-4);
}

TEST(OrbitCamera, PitchAndDistanceStayInTheirLimits) {
    const TerrainMesh mesh = mesh_with({0.0f, 0.0f, 0.0f}, 10.0f);
    OrbitCamera c = default_orbit_camera(mesh);
    // 1000 points ask for a pitch change of 10 radians, far past either limit, while 30 points
    // turn the yaw by just 0.3.
    orbit_camera(c, 30.0f, 1000.0f);
    EXPECT_EQ(c.pitch, 0.0f);
    EXPECT_FLOAT_EQ(c.yaw, -0.7f - 0.3f);
    orbit_camera(c, 0.0f, -1000.0f);
    EXPECT_EQ(c.pitch, 1.3f);
    CameraKeys up;
    up.up = true;
    // 100 steps of 0.05 add up to 5 radians, more than the whole range of 1.3, so the clamp must
    // have acted.
    for (int i = 0; i < 100; ++i) camera_keys(c, up, mesh);
    EXPECT_EQ(c.pitch, 0.0f);
    CameraKeys down;
    down.down = true;
    for (int i = 0; i < 100; ++i) camera_keys(c, down, mesh);
    EXPECT_EQ(c.pitch, 1.3f);

    // exp(-150) is too small for a float and becomes 0, so it is the clamp that lifts the distance
    // to 0.3 * 10.
    EXPECT_TRUE(zoom_camera(c, 100000.0f, 1.0f, mesh.radius));
    EXPECT_FLOAT_EQ(c.distance, 3.0f);
    // Dividing by 0.001 turns 3 into 3000, which the clamp cuts to 8 * 10.
    EXPECT_TRUE(zoom_camera(c, 0.0f, 0.0f, mesh.radius));  // a pinch factor of 0 counts as 0.001
    EXPECT_FLOAT_EQ(c.distance, 80.0f);
    EXPECT_FALSE(zoom_camera(c, 0.0f, 1.0f, mesh.radius));
    CameraKeys plus;
    plus.plus = true;
    // Getting from 80 to 3 at 0.94 a step takes 54 steps, and the way back at 1.06 takes 57, so
    // 200 reach the limit either way.
    for (int i = 0; i < 200; ++i) camera_keys(c, plus, mesh);
    EXPECT_FLOAT_EQ(c.distance, 3.0f);
    CameraKeys minus;
    minus.minus = true;
    for (int i = 0; i < 200; ++i) camera_keys(c, minus, mesh);
    EXPECT_FLOAT_EQ(c.distance, 80.0f);
}

TEST(OrbitCamera, PanMovesTheTargetInTheGroundPlane) {
    const TerrainMesh mesh = mesh_with({0.0f, 2.0f, 0.0f}, 10.0f);
    OrbitCamera c = default_orbit_camera(mesh);
    // Yaw 0 lines the screen's axes up with world x and z, so each drag or key changes a single
    // coordinate.
    c.yaw = 0.0f;
    pan_camera(c, 100.0f, 0.0f);  // k = 0.0025 * 24 = 0.06
    EXPECT_FLOAT_EQ(c.target[0], -6.0f);
    EXPECT_FLOAT_EQ(c.target[1], 2.0f);
    EXPECT_FLOAT_EQ(c.target[2], 0.0f);
    // 50 points at 0.06 each give 3 along z, with x unchanged.
    pan_camera(c, 0.0f, 50.0f);
    EXPECT_FLOAT_EQ(c.target[2], 3.0f);
    CameraKeys w;
    w.w = true;  // forward along the yaw: +z at yaw 0, 80 k
    camera_keys(c, w, mesh);
    EXPECT_FLOAT_EQ(c.target[2], 3.0f + 4.8f);
    CameraKeys a;
    a.a = true;
    // The key step is 80 * 0.06 = 4.8, added to the -6 left by the first pan.
    camera_keys(c, a, mesh);
    EXPECT_FLOAT_EQ(c.target[0], -6.0f - 4.8f);
}

TEST(OrbitCamera, ResetRestoresTheCurrentMeshsDefaults) {
    const TerrainMesh first = mesh_with({0.0f, 1.0f, 0.0f}, 5.0f);
    OrbitCamera c = default_orbit_camera(first);
    // The drag and pan move yaw, pitch and target off their defaults, so the checks below can't
    // pass by chance.
    orbit_camera(c, 40.0f, 20.0f);
    pan_camera(c, 10.0f, 10.0f);
    const TerrainMesh rebuilt = mesh_with({0.0f, 4.0f, 0.0f}, 9.0f);  // another mesh height
    CameraKeys home;
    home.home_pressed = true;
    // The reset must take its centre and radius from the mesh passed in now, not from the one the
    // camera began with.
    camera_keys(c, home, rebuilt);
    EXPECT_EQ(c.yaw, -0.7f);
    EXPECT_EQ(c.pitch, 0.55f);
    EXPECT_FLOAT_EQ(c.distance, 2.4f * 9.0f);
    EXPECT_EQ(c.target, rebuilt.center);
}

TEST(OrbitCamera, MatricesLookAtTheTarget) {
    const TerrainMesh mesh = mesh_with({0.0f, 1.0f, 0.0f}, 10.0f);
    const OrbitCamera c = default_orbit_camera(mesh);
    const auto mvp = camera_mvp(c, mesh.radius, 800.0f, 600.0f);
    const auto t = clip(mvp, c.target);
    // After the division by w, the target must be at the centre of the picture and strictly
    // between the near and far depths of -1 and 1.
    EXPECT_NEAR(t[0] / t[3], 0.0, 1e-5);
    EXPECT_NEAR(t[1] / t[3], 0.0, 1e-5);
    EXPECT_GT(t[2] / t[3], -1.0);
    EXPECT_LT(t[2] / t[3], 1.0);
    EXPECT_FLOAT_EQ(t[3], 24.0f);  // w is the distance along the view axis
    // Vertical field of view 45 degrees: focal factor 1 / tan 22.5 degrees.
    // Rows 0 and 1 are the camera's side and up vectors scaled by the
    // focal factor (over the aspect ratio for the side).
    const auto row_length = [&](int r) { return std::hypot(mvp[r], mvp[4 + r], mvp[8 + r]); };
    // The view's rotation has rows of unit length, so what remains is the projection's scale.
    EXPECT_NEAR(row_length(1), 2.4142134f, 1e-5f);
    EXPECT_NEAR(row_length(0), 2.4142134f / (800.0f / 600.0f), 1e-5f);
    const auto wide = camera_mvp(c, mesh.radius, 800.0f, 0.0f);  // height floored at 1, aspect 800
    const auto narrow = camera_mvp(c, mesh.radius, 0.0f, 600.0f);  // aspect at least 0.01
    EXPECT_TRUE(std::isfinite(wide[0]));
    EXPECT_TRUE(std::isfinite(narrow[0]));
    // A point beyond the far plane (distance + 1.5 radii) is clipped.
    const auto eye = camera_eye(c);
    // Goes 40 units from the eye through the target. The far plane is at 24 + 15 = 39, so the
    // point is just beyond it.
    std::array<float, 3> far_point{};
    for (int i = 0; i < 3; ++i) far_point[i] = eye[i] + (c.target[i] - eye[i]) * (24.0f + 16.0f) / 24.0f;
    const auto f = clip(mvp, far_point);
    EXPECT_GT(f[2] / f[3], 1.0f);
}

}  // namespace
}  // namespace corvale::viewer
