#pragma once
// The 3D view's orbit camera: yaw and pitch around a target at a distance,
// its input steps (pan, orbit, zoom, keys, reset) and the matrices it gives.

#include <array>

namespace corvale::viewer {

struct TerrainMesh;

inline constexpr float kDefaultYaw = -0.7f;
inline constexpr float kDefaultPitch = 0.55f;
inline constexpr float kMaxPitch = 1.3f;
inline constexpr float kDefaultDistanceRadii = 2.4f;
inline constexpr float kMinDistanceRadii = 0.3f;
inline constexpr float kMaxDistanceRadii = 8.0f;
// The unit vector along (0.5, 1.0, 0.375), in world space.
inline constexpr std::array<float, 3> kLightDirection{0.42399913f, 0.84799826f, 0.31799936f};

struct OrbitCamera {
    float yaw = kDefaultYaw;  // radians
    float pitch = kDefaultPitch;
    float distance = 1.0f;
    std::array<float, 3> target{};
};

// Yaw -0.7, pitch 0.55, 2.4 radii away, looking at the mesh's centre.
OrbitCamera default_orbit_camera(const TerrainMesh& mesh);

// target + distance * (cos p sin y, sin p, cos p cos y).
std::array<float, 3> camera_eye(const OrbitCamera& camera);

// A drag of (dx, dy) points moving the target in the ground plane.
void pan_camera(OrbitCamera& camera, float dx, float dy);
// A drag of (dx, dy) points turning the camera; pitch stays in 0..1.3.
void orbit_camera(OrbitCamera& camera, float dx, float dy);
// Scroll (points) and the toolkit's zoom factor; the distance stays in
// 0.3..8 radii. True when it changed.
bool zoom_camera(OrbitCamera& camera, float scroll, float zoom_factor, float radius);

struct CameraKeys {
    bool left = false, right = false, up = false, down = false;
    bool a = false, d = false, w = false, s = false;
    bool plus = false, minus = false;
    bool home_pressed = false;
};

// One frame of held keys (and a Home press, which resets to `mesh`).
void camera_keys(OrbitCamera& camera, const CameraKeys& keys, const TerrainMesh& mesh);

// projection * view, column-major, for a view rectangle of width x height.
std::array<float, 16> camera_mvp(const OrbitCamera& camera, float radius, float width, float height);

}  // namespace corvale::viewer
