/*
 * Checks the view's state without an OpenGL context: the first mesh placing the camera, the
 * comparison of mesh keys, and the message picked as frames are counted. It also covers the two
 * pure shader functions, from the version text to a level and from a level to the sources. The
 * callback flag and the error text are set by hand here, in place of a real paint.
 */
#include "corvale/src/viewer/mesh3d/mesh3d_view.hpp"

#include <gtest/gtest.h>

#include "corvale/src/viewer/mesh3d/gl_terrain_mesh.hpp"

namespace corvale::viewer {
namespace {

TEST(Mesh3dView, FreshViewAndFirstMesh) {
    auto view = new_mesh3d_view();
    ASSERT_TRUE(view->gl && view->setup_error && view->callback_ran);
    EXPECT_FALSE(view->gl->mesh);
    EXPECT_FALSE(view->camera);
    EXPECT_FALSE(view->mesh_key);

    auto mesh = std::make_shared<TerrainMesh>();
    mesh->center = {0.0f, 2.0f, 0.0f};
    mesh->radius = 4.0f;
    set_mesh3d_mesh(*view, MeshKey{0.08, 0, 1}, mesh);
    ASSERT_TRUE(view->camera);
    // With a radius of 4 the expected distance is 9.6, or 2.4 radii.
    EXPECT_FLOAT_EQ(view->camera->distance, 9.6f);
    view->camera->yaw = 1.0f;
    auto rebuilt = std::make_shared<TerrainMesh>();
    // Ten times the first radius, so the second mesh differs clearly in size from the one the
    // camera was placed for.
    rebuilt->radius = 40.0f;
    set_mesh3d_mesh(*view, MeshKey{0.2, 0, 1}, rebuilt);
    EXPECT_EQ(view->camera->yaw, 1.0f) << "later meshes keep the camera";
    EXPECT_EQ(view->terrain_mesh, rebuilt);
}

TEST(Mesh3dView, KeysCompareHeightsByBits) {
    // The zero case is the one that == on doubles would get wrong; the last two differ in the
    // options alone and in the stamp alone.
    const struct {
        MeshKey a, b;
        bool same;
    } cases[] = {
        {{0.08, 1, 5}, {0.08, 1, 5}, true},
        {{0.0, 0, 5}, {-0.0, 0, 5}, false},
        {{0.08, 1, 5}, {0.08, 0, 5}, false},
        {{0.08, 1, 5}, {0.08, 1, 6}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_mesh_key(c.a, c.b), c.same);
}

TEST(Mesh3dView, NoticeOnlyFromTheThirdFrame) {
    auto view = new_mesh3d_view();
    EXPECT_FALSE(mesh3d_frame_message(*view));
    EXPECT_FALSE(mesh3d_frame_message(*view));
    // The third call raises the count to 3, the first value above 2, and the callback flag is
    // still false.
    EXPECT_EQ(mesh3d_frame_message(*view), std::string(kCallbackIgnored));
    EXPECT_EQ(view->frames_shown, 3u);

    // Once the callback ran, a set-up error is shown instead, until it clears.
    view->callback_ran->store(true);
    // The flag alone silences the notice, though the count is already past the limit.
    EXPECT_FALSE(mesh3d_frame_message(*view));
    view->setup_error->text = "0:3(1): error: syntax error";
    EXPECT_EQ(mesh3d_frame_message(*view), "0:3(1): error: syntax error");

    // The largest 32-bit value; one more increment would wrap to 0.
    view->frames_shown = 4294967295u;
    (void)mesh3d_frame_message(*view);
    EXPECT_EQ(view->frames_shown, 4294967295u) << "saturates";
}

TEST(TerrainShaders, LevelFromTheShadingLanguageVersion) {
    // The number decides, not the text after it: 1.40 is the lowest desktop version here to get
    // the Glsl140 sources, and 1.30 still gets Glsl120. The ES prefix selects the other pair of
    // levels.
    const struct {
        const char* text;
        ShaderLevel level;
    } cases[] = {
        {"4.50", ShaderLevel::Glsl140},
        {"1.40 NVIDIA via Cg compiler", ShaderLevel::Glsl140},
        {"1.30", ShaderLevel::Glsl120},
        {"1.20", ShaderLevel::Glsl120},
        {"OpenGL ES GLSL ES 3.20", ShaderLevel::Es300},
        {"OpenGL ES GLSL ES 1.00", ShaderLevel::Es100},
        {"", ShaderLevel::Glsl120},
    };
    for (const auto& c : cases) EXPECT_EQ(shader_level(c.text), c.level) << c.text;
}

TEST(TerrainShaders, SourcesPerLevel) {
    const struct {
        ShaderLevel level;
        const char* version;
        bool modern;
        bool precision;
    } cases[] = {
        {ShaderLevel::Glsl120, "#version 120\n", false, false},
        {ShaderLevel::Glsl140, "#version 140\n", true, false},
        {ShaderLevel::Es100, "#version 100\n", false, true},
        {ShaderLevel::Es300, "#version 300 es\n", true, true},
    };
    for (const auto& c : cases) {
        const ShaderSources s = terrain_shader_sources(c.level);
        EXPECT_EQ(s.vertex.rfind(c.version, 0), 0u) << c.version;
        EXPECT_EQ(s.fragment.rfind(c.version, 0), 0u) << c.version;
        // GLSL ES gives floats a default precision in vertex shaders but none in fragment shaders,
        // so just the ES fragment texts need the statement.
        EXPECT_EQ(s.vertex.find("precision"), std::string::npos) << c.version;
        EXPECT_EQ(s.fragment.find("#ifdef GL_FRAGMENT_PRECISION_HIGH") != std::string::npos, c.precision);
        // The older levels use attribute and gl_FragColor, the modern ones in and a declared
        // output; each text must hold its own form and not the other.
        EXPECT_EQ(s.vertex.find("attribute vec3 a_pos;") != std::string::npos, !c.modern);
        EXPECT_EQ(s.vertex.find("in vec3 a_pos;") != std::string::npos, c.modern);
        EXPECT_EQ(s.fragment.find("gl_FragColor") != std::string::npos, !c.modern);
        EXPECT_EQ(s.fragment.find("out vec4 out_color;") != std::string::npos, c.modern);
        // These match the exact shader text, so even a change of spacing fails them. The abs
        // lights a face the same whichever way its normal points, and the weights add up to 1:
        // diffuse 0 gives 0.22, diffuse 1 gives full brightness.
        EXPECT_NE(s.fragment.find("abs(dot(n, u_light_dir))"), std::string::npos);
        EXPECT_NE(s.fragment.find("0.22 + 0.78 * diffuse"), std::string::npos);
        EXPECT_NE(s.vertex.find("u_mvp * vec4(a_pos, 1.0)"), std::string::npos);
    }
}

}  // namespace
}  // namespace corvale::viewer
