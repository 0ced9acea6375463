#pragma once
// Drawing the terrain mesh with OpenGL (desktop or ES) from the GUI
// painter's paint callback: the shader texts for the context's shading
// language, the set-up of program, vertex array and buffers for a mesh
// (redone whenever the mesh handle changes), and the lit draw. Entry points
// go through a table so that a context lacking one (vertex arrays in
// neither core nor the OES extension) fails the set-up instead of the
// program.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <epoxy/gl.h>

#include "corvale/src/viewer/mesh3d/mesh3d_view.hpp"
#include "platform/error.hpp"

namespace corvale::viewer {

struct GlApi {
    PFNGLGETSTRINGPROC get_string = nullptr;
    PFNGLCREATESHADERPROC create_shader = nullptr;
    PFNGLSHADERSOURCEPROC shader_source = nullptr;
    PFNGLCOMPILESHADERPROC compile_shader = nullptr;
    PFNGLGETSHADERIVPROC get_shader_iv = nullptr;
    PFNGLGETSHADERINFOLOGPROC get_shader_info_log = nullptr;
    PFNGLDELETESHADERPROC delete_shader = nullptr;
    PFNGLCREATEPROGRAMPROC create_program = nullptr;
    PFNGLATTACHSHADERPROC attach_shader = nullptr;
    PFNGLLINKPROGRAMPROC link_program = nullptr;
    PFNGLGETPROGRAMIVPROC get_program_iv = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC get_program_info_log = nullptr;
    PFNGLDELETEPROGRAMPROC delete_program = nullptr;
    PFNGLUSEPROGRAMPROC use_program = nullptr;
    PFNGLGETATTRIBLOCATIONPROC get_attrib_location = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC get_uniform_location = nullptr;
    PFNGLUNIFORMMATRIX4FVPROC uniform_matrix4fv = nullptr;
    PFNGLUNIFORM3FVPROC uniform3fv = nullptr;
    // Core entry points or the OES extension's; null when neither exists.
    PFNGLGENVERTEXARRAYSPROC gen_vertex_arrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC bind_vertex_array = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC delete_vertex_arrays = nullptr;
    PFNGLGENBUFFERSPROC gen_buffers = nullptr;
    PFNGLBINDBUFFERPROC bind_buffer = nullptr;
    PFNGLBUFFERDATAPROC buffer_data = nullptr;
    PFNGLDELETEBUFFERSPROC delete_buffers = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC enable_vertex_attrib_array = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC vertex_attrib_pointer = nullptr;
    PFNGLENABLEPROC enable = nullptr;
    PFNGLDEPTHFUNCPROC depth_func = nullptr;
    PFNGLCLEARPROC clear = nullptr;
    PFNGLDRAWELEMENTSPROC draw_elements = nullptr;
    // The view's own picture (framebuffer objects and blits); the mesh is
    // drawn straight into the window where any is missing.
    PFNGLGETINTEGERVPROC get_integerv = nullptr;
    PFNGLDISABLEPROC disable = nullptr;
    PFNGLVIEWPORTPROC viewport = nullptr;
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status = nullptr;
    PFNGLGENRENDERBUFFERSPROC gen_renderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bind_renderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit_framebuffer = nullptr;
};

// The current context's entry points (call with it current). Tests may
// install another table, e.g. one without vertex arrays; null restores the
// context's own.
std::shared_ptr<const GlApi> mesh3d_gl_api();
void set_mesh3d_gl_api_override(std::shared_ptr<const GlApi> api);
std::shared_ptr<const GlApi> context_gl_api();

enum class ShaderLevel : std::uint8_t { Glsl120, Glsl140, Es100, Es300 };

// From the context's GL_SHADING_LANGUAGE_VERSION text.
ShaderLevel shader_level(std::string_view shading_language_version);

struct ShaderSources {
    std::string vertex;
    std::string fragment;
};
ShaderSources terrain_shader_sources(ShaderLevel level);

enum class ShaderKind : std::uint8_t { Vertex, Fragment };

// A compiled shader, or the error text (its info log, or "Unable to create
// Shader object").
platform::Result<GLuint> compile_shader(const GlApi& gl, ShaderKind kind, const std::string& source);

// The mesh as last drawn, at the size of the view: frames whose camera,
// mesh and size are unchanged copy it instead of drawing the mesh again (a
// pointer moving over the view, a tooltip, a press elsewhere), which on a
// software renderer is the difference between a few milliseconds and most
// of a second.
struct GlPicture {
    GLuint framebuffer = 0;
    GLuint color = 0;
    GLuint depth = 0;
    int width = 0;
    int height = 0;
    std::optional<std::uint64_t> content;  // what it shows; none: nothing yet
};

// Where the paint callback draws, in framebuffer pixels (OpenGL's
// bottom-left origin): the viewport already set. An empty one draws
// straight into the window.
struct MeshViewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct GlTerrainMesh {
    std::shared_ptr<const TerrainMesh> uploaded_mesh;
    std::optional<GLint> u_mvp;
    std::optional<GLint> u_light_dir;
    std::shared_ptr<const GlApi> context;
    GLuint program = 0;
    GLuint vertex_array = 0;
    GLuint position_buffer = 0;
    GLuint normal_buffer = 0;
    GLuint color_buffer = 0;
    GLuint index_buffer = 0;
    std::uint32_t index_count = 0;
    GLenum index_type = GL_UNSIGNED_SHORT;
    GlPicture picture;
    // Times the mesh itself was drawn, into the picture or the window.
    std::uint64_t meshes_drawn = 0;

    GlTerrainMesh() = default;
    GlTerrainMesh(const GlTerrainMesh&) = delete;
    GlTerrainMesh& operator=(const GlTerrainMesh&) = delete;
    ~GlTerrainMesh();
};

// What the paint callback owns.
struct Mesh3dPaint {
    std::shared_ptr<std::atomic<bool>> callback_ran;
    std::shared_ptr<GlCell> gl;
    std::shared_ptr<const TerrainMesh> terrain_mesh;
    std::shared_ptr<SetupErrorCell> setup_error;
    std::array<float, 16> mvp{};
    std::array<float, 3> light_dir{};
};

// What a paint draws, as one number: the mesh, its GL cell, the matrix and
// the light. Two paints with the same content draw the same picture.
std::uint64_t mesh3d_paint_content(const Mesh3dPaint& paint);

// Sets up when the cell holds nothing or another mesh, then draws: into the
// view's picture when it does not show this paint's content at this size,
// and the picture into the window (straight into the window where the
// context has no framebuffer objects or the viewport is empty). A failed
// set-up is logged, stored in setup_error and retried next time.
void draw_terrain_mesh(const Mesh3dPaint& paint, const GlApi& gl, const MeshViewport& viewport = {});

}  // namespace corvale::viewer
