/*
 * Keeps a camera as yaw, pitch, distance and target, and derives the eye position and the matrix
 * from these on demand. The input steps change the fields in place and hold pitch and distance to
 * their limits, the latter measured in mesh radii. Callers pass the current mesh or its radius
 * each time, since the camera stores neither.
 */
#include "corvale/src/viewer/mesh3d/orbit_camera.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "corvale/src/viewer/render/terrain_mesh.hpp"

namespace corvale::viewer {

namespace {

// World units per point grow with distance, so a drag shifts the picture by a similar amount at
// any zoom. At distance 40 one point is 0.1 units.
float pan_step(const OrbitCamera& c) { return 0.0025f * c.distance; }

// A radius of 10 gives 3 to 80. The radius must not be negative, or the bounds would swap and
// std::clamp would be undefined.
void clamp_distance(OrbitCamera& c, float radius) {
    c.distance = std::clamp(c.distance, kMinDistanceRadii * radius, kMaxDistanceRadii * radius);
}

}  // namespace

OrbitCamera default_orbit_camera(const TerrainMesh& mesh) {
    return OrbitCamera{kDefaultYaw, kDefaultPitch, kDefaultDistanceRadii * mesh.radius, mesh.center};
}

std::array<float, 3> camera_eye(const OrbitCamera& c) {
    const float cp = std::cos(c.pitch);
    return {c.target[0] + c.distance * (cp * std::sin(c.yaw)), c.target[1] + c.distance * std::sin(c.pitch),
            c.target[2] + c.distance * (cp * std::cos(c.yaw))};
}

// Turns the drag by the yaw so that it follows the screen, and leaves the target's height alone.
// At a yaw of 90 degrees, dx moves the target along z and dy along x.
void pan_camera(OrbitCamera& c, float dx, float dy) {
    const float k = pan_step(c);
    const float cy = std::cos(c.yaw);
    const float sy = std::sin(c.yaw);
    c.target[0] -= k * (dx * cy - dy * sy);
    c.target[2] += k * (dx * sy + dy * cy);
}

void orbit_camera(OrbitCamera& c, float dx, float dy) {
    c.yaw -= dx * 0.01f;
    // The upper limit stays below a right angle (about 1.57), where the view direction would meet
    // the up vector camera_mvp uses and lookAt would break down.
    c.pitch = std::clamp(c.pitch - dy * 0.01f, 0.0f, kMaxPitch);
}

bool zoom_camera(OrbitCamera& c, float scroll, float zoom_factor, float radius) {
    // The tolerance is float epsilon. Written as a negation, the test also treats a NaN factor as
    // no zoom when there is no scroll.
    if (scroll == 0.0f && !(std::fabs(zoom_factor - 1.0f) > 1.1920929e-7f)) return false;
    const float before = c.distance;
    // Scroll acts through an exponential, so equal scrolls in and out cancel. The floor under the
    // factor prevents division by zero.
    c.distance = std::exp(-0.0015f * scroll) / std::max(zoom_factor, 0.001f) * c.distance;
    clamp_distance(c, radius);
    return c.distance != before;
}

void camera_keys(OrbitCamera& c, const CameraKeys& keys, const TerrainMesh& mesh) {
    const auto held = [](bool b) { return b ? 1.0f : 0.0f; };
    // Steps are per call, not per second, and opposite keys cancel.
    c.yaw += 0.05f * (held(keys.left) - held(keys.right));
    c.pitch = std::clamp(c.pitch + 0.05f * (held(keys.down) - held(keys.up)), 0.0f, kMaxPitch);
    const float k = pan_step(c);
    const float cy = std::cos(c.yaw);
    const float sy = std::sin(c.yaw);
    if (keys.a) {
        c.target[0] -= 80.0f * k * cy;
        c.target[2] += 80.0f * k * sy;
    }
    if (keys.d) {
        c.target[0] += 80.0f * k * cy;
        c.target[2] -= 80.0f * k * sy;
    }
    if (keys.w) {
        c.target[0] += 80.0f * k * sy;
        c.target[2] += 80.0f * k * cy;
    }
    if (keys.s) {
        c.target[0] -= 80.0f * k * sy;
        c.target[2] -= 80.0f * k * cy;
    }
    if (keys.plus) c.distance *= 0.94f;
    if (keys.minus) c.distance *= 1.06f;
    clamp_distance(c, mesh.radius);
    // Home comes last and so discards the other keys of the same frame.
    if (keys.home_pressed) c = default_orbit_camera(mesh);
}

std::array<float, 16> camera_mvp(const OrbitCamera& c, float radius, float width, float height) {
    const auto e = camera_eye(c);
    const glm::vec3 eye(e[0], e[1], e[2]);
    const glm::vec3 target(c.target[0], c.target[1], c.target[2]);
    const glm::mat4 view = glm::lookAtRH(eye, target, glm::vec3(0.0f, 1.0f, 0.0f));
    const float aspect = std::max(width / std::max(height, 1.0f), 0.01f);
    // The planes enclose 1.5 radii around the target. With radius 10, distance 24 gives 9 to 39.
    // At distance 3 the difference would be -12, so the near plane stops at 0.2, as a perspective
    // needs it positive.
    const float near_plane = std::max(c.distance - 1.5f * radius, 0.02f * radius);
    const float far_plane = c.distance + 1.5f * radius;
    const glm::mat4 projection = glm::perspectiveRH_NO(glm::radians(45.0f), aspect, near_plane, far_plane);
    const glm::mat4 mvp = projection * view;
    std::array<float, 16> out{};
    std::memcpy(out.data(), glm::value_ptr(mvp), sizeof(out));
    return out;
}

}  // namespace corvale::viewer
