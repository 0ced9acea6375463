/*
 * Draws a terrain mesh with OpenGL, calling through a table of function pointers.
 * `draw_terrain_mesh` is the way in: under the lock of the shared cell it uploads the mesh when it
 * is a new one, then draws it by way of an off-screen picture that is reused while nothing
 * changes, or straight into the bound framebuffer. The shader text is chosen from the version the
 * context reports. `GlTerrainMesh` owns the GL objects and deletes them in its destructor, so
 * building, drawing and destroying all need the context to be current.
 */
#include "corvale/src/viewer/mesh3d/gl_terrain_mesh.hpp"

#include <bit>

#include <cctype>
#include <mutex>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "platform/log.hpp"

namespace corvale::viewer {

namespace {

constexpr const char* kLogTarget = "corvale::viewer::mesh3d";

// Guards `g_api_override`, which is read and replaced by separate functions.
std::mutex g_api_mutex;
// When set, `mesh3d_gl_api` hands out this table instead of one for the current context.
std::shared_ptr<const GlApi> g_api_override;

// Fragment shaders of the two ES levels select their float precision.
constexpr const char* kPrecisionBlock =
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
    "precision highp float;\n"
    "#else\n"
    "precision mediump float;\n"
    "#endif\n";

// "major.minor" at the first digit of the text; 0.0 when there is none.
std::pair<int, int> version_numbers(std::string_view text) {
    // Skipping to the first digit passes over a prefix: "OpenGL ES GLSL ES 3.00" gives {3, 0}.
    std::size_t i = 0;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    int major = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) major = major * 10 + (text[i++] - '0');
    int minor = 0;
    // The minor part is read as a whole number, so "1.40" gives 40 and not 4; `shader_level`
    // compares against that form.
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            minor = minor * 10 + (text[i++] - '0');
    }
    return {major, minor};
}

// Fetches the driver's message for a shader, or for a program when `program` is true. It must run
// before the object is deleted.
std::string info_log(const GlApi& gl, GLuint object, bool program) {
    GLint length = 0;
    if (program) {
        gl.get_program_iv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        gl.get_shader_iv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // The reported length counts the closing zero byte and is 0 when there is no log; at least one
    // byte keeps the buffer usable in that case.
    std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    if (program) {
        gl.get_program_info_log(object, static_cast<GLsizei>(text.size()), &written, text.data());
    } else {
        gl.get_shader_info_log(object, static_cast<GLsizei>(text.size()), &written, text.data());
    }
    // `written` leaves out the closing zero byte, so this cuts the text to the message itself.
    text.resize(static_cast<std::size_t>(std::max(written, 0)));
    return text;
}

// Covers the functions that every draw depends on. Vertex arrays are tested in `set_up`, which has
// a message of its own for them, and the picture functions in `has_picture_entry_points`, where a
// gap only means drawing directly.
bool has_entry_points(const GlApi& gl) {
    return gl.get_string && gl.create_shader && gl.shader_source && gl.compile_shader && gl.get_shader_iv &&
           gl.get_shader_info_log && gl.delete_shader && gl.create_program && gl.attach_shader && gl.link_program &&
           gl.get_program_iv && gl.get_program_info_log && gl.delete_program && gl.use_program &&
           gl.get_attrib_location && gl.get_uniform_location && gl.uniform_matrix4fv && gl.uniform3fv &&
           gl.gen_buffers && gl.bind_buffer && gl.buffer_data && gl.delete_buffers &&
           gl.enable_vertex_attrib_array && gl.vertex_attrib_pointer && gl.enable && gl.depth_func && gl.clear &&
           gl.draw_elements;
}

// Fills `buffer` and ties it to a vertex attribute. The vertex array must be bound already, since
// it is what remembers the attribute setup.
template <class T>
void upload_vec3(const GlApi& gl, GLuint buffer, const std::vector<std::array<T, 3>>& data,
                 std::optional<GLint> location) {
    gl.bind_buffer(GL_ARRAY_BUFFER, buffer);
    // Each element is three 4-byte floats, hence 12 bytes: 1000 vertices take 12000 bytes. `T`
    // must be a 4-byte float type for this and for GL_FLOAT below.
    gl.buffer_data(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * 12), data.data(), GL_STATIC_DRAW);
    if (location) {
        gl.enable_vertex_attrib_array(static_cast<GLuint>(*location));
        // The call records the buffer bound to GL_ARRAY_BUFFER at this moment, so the bind above
        // must come first. Stride 0 means tightly packed.
        gl.vertex_attrib_pointer(static_cast<GLuint>(*location), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
}

// GL answers -1 for a name the linked program does not use, which the compiler may cause by
// dropping an unused input. Callers then skip that input instead of failing.
std::optional<GLint> present(GLint location) {
    return location < 0 ? std::nullopt : std::optional<GLint>(location);
}

// Program, vertex array and buffers for `mesh`. On failure everything made
// here is deleted (by the half-built record's destructor).
platform::Result<std::unique_ptr<GlTerrainMesh>> set_up(const std::shared_ptr<const GlApi>& api,
                                                        const std::shared_ptr<const TerrainMesh>& mesh) {
    const GlApi& gl = *api;
    if (!has_entry_points(gl)) return platform::fail("the OpenGL context lacks the entry points of the 3D view");
    auto out = std::make_unique<GlTerrainMesh>();
    // Must be set before the first GL object is stored in the record: the destructor deletes
    // nothing without a table.
    out->context = api;
    const auto* version = reinterpret_cast<const char*>(gl.get_string(GL_SHADING_LANGUAGE_VERSION));
    // A null version string is read as empty text, which parses as 0.0 and selects the GLSL 1.20
    // sources.
    const ShaderSources sources = terrain_shader_sources(shader_level(version ? version : ""));

    auto vs = compile_shader(gl, ShaderKind::Vertex, sources.vertex);
    if (!vs) return platform::fail(vs.error().outermost());
    auto fs = compile_shader(gl, ShaderKind::Fragment, sources.fragment);
    if (!fs) {
        // The shaders are not part of the record, so each early return up to the link has to
        // delete them itself.
        gl.delete_shader(*vs);
        return platform::fail(fs.error().outermost());
    }
    out->program = gl.create_program();
    if (out->program == 0) {
        gl.delete_shader(*vs);
        gl.delete_shader(*fs);
        return platform::fail("Unable to create Program object");
    }
    gl.attach_shader(out->program, *vs);
    gl.attach_shader(out->program, *fs);
    gl.link_program(out->program);
    // Deleting an attached shader only marks it; GL frees it once the program goes. From here on
    // the record owns everything that remains, whether or not the link succeeded.
    gl.delete_shader(*vs);
    gl.delete_shader(*fs);
    GLint linked = GL_FALSE;
    gl.get_program_iv(out->program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) return platform::fail(info_log(gl, out->program, true));

    const auto a_pos = present(gl.get_attrib_location(out->program, "a_pos"));
    const auto a_normal = present(gl.get_attrib_location(out->program, "a_normal"));
    const auto a_color = present(gl.get_attrib_location(out->program, "a_color"));
    out->u_mvp = present(gl.get_uniform_location(out->program, "u_mvp"));
    out->u_light_dir = present(gl.get_uniform_location(out->program, "u_light_dir"));

    // There is no path without vertex arrays: a context that lacks them cannot show the mesh.
    if (gl.gen_vertex_arrays == nullptr || gl.bind_vertex_array == nullptr) {
        return platform::fail("Unable to create VertexArray object");
    }
    gl.gen_vertex_arrays(1, &out->vertex_array);
    if (out->vertex_array == 0) return platform::fail("Unable to create VertexArray object");
    gl.bind_vertex_array(out->vertex_array);

    GLuint* buffers[] = {&out->position_buffer, &out->normal_buffer, &out->color_buffer, &out->index_buffer};
    for (GLuint* b : buffers) {
        gl.gen_buffers(1, b);
        if (*b == 0) {
            // Leaves no vertex array of ours bound for whoever draws next; the record's destructor
            // then deletes what was made so far.
            gl.bind_vertex_array(0);
            return platform::fail("Unable to create Buffer object");
        }
    }
    upload_vec3(gl, out->position_buffer, mesh->positions, a_pos);
    upload_vec3(gl, out->normal_buffer, mesh->normals, a_normal);
    upload_vec3(gl, out->color_buffer, mesh->colors, a_color);
    // The index buffer binding is stored in the vertex array, so it has to be made while that
    // array is bound. `draw_mesh` relies on it and binds no index buffer.
    gl.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, out->index_buffer);
    // The mesh holds its indices in one of several integer widths. The visitor takes the element
    // type from the vector in use, so byte size and GL type agree: 2-byte indices are drawn as
    // GL_UNSIGNED_SHORT, others as GL_UNSIGNED_INT.
    std::visit(
        [&](const auto& indices) {
            using Index = typename std::decay_t<decltype(indices)>::value_type;
            gl.buffer_data(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(Index)),
                           indices.data(), GL_STATIC_DRAW);
            out->index_count = static_cast<std::uint32_t>(indices.size());
            out->index_type = sizeof(Index) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        },
        mesh->indices);
    // The vertex array is unbound first. Clearing the element buffer binding while it was still
    // bound would detach the index buffer from it.
    gl.bind_vertex_array(0);
    gl.bind_buffer(GL_ARRAY_BUFFER, 0);
    gl.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Holding the mesh keeps its address from being reused, so the pointer comparison in
    // `draw_terrain_mesh` cannot mistake a new mesh for this one.
    out->uploaded_mesh = mesh;
    return out;
}

}  // namespace

GlCell::GlCell() = default;
GlCell::~GlCell() = default;

// Deletes through the table the objects were made with. A record may be half built, so names that
// are still 0 and functions the context never offered are skipped.
GlTerrainMesh::~GlTerrainMesh() {
    if (!context) return;
    const GlApi& gl = *context;
    if (picture.framebuffer != 0 && gl.delete_framebuffers) gl.delete_framebuffers(1, &picture.framebuffer);
    for (const GLuint rb : {picture.color, picture.depth}) {
        if (rb != 0 && gl.delete_renderbuffers) gl.delete_renderbuffers(1, &rb);
    }
    if (program != 0 && gl.delete_program) gl.delete_program(program);
    if (vertex_array != 0 && gl.delete_vertex_arrays) gl.delete_vertex_arrays(1, &vertex_array);
    const GLuint buffers[] = {position_buffer, normal_buffer, color_buffer, index_buffer};
    for (GLuint b : buffers) {
        if (b != 0 && gl.delete_buffers) gl.delete_buffers(1, &b);
    }
}

// Needs a current context, since the version and extension queries ask it. The pointers from
// libepoxy are set even for functions the context lacks, so the optional groups are filled in only
// after a check; their absence is what later code tests for.
std::shared_ptr<const GlApi> context_gl_api() {
    auto api = std::make_shared<GlApi>();
    GlApi& a = *api;
    a.get_string = glGetString;
    a.create_shader = glCreateShader;
    a.shader_source = glShaderSource;
    a.compile_shader = glCompileShader;
    a.get_shader_iv = glGetShaderiv;
    a.get_shader_info_log = glGetShaderInfoLog;
    a.delete_shader = glDeleteShader;
    a.create_program = glCreateProgram;
    a.attach_shader = glAttachShader;
    a.link_program = glLinkProgram;
    a.get_program_iv = glGetProgramiv;
    a.get_program_info_log = glGetProgramInfoLog;
    a.delete_program = glDeleteProgram;
    a.use_program = glUseProgram;
    a.get_attrib_location = glGetAttribLocation;
    a.get_uniform_location = glGetUniformLocation;
    a.uniform_matrix4fv = glUniformMatrix4fv;
    a.uniform3fv = glUniform3fv;
    a.gen_buffers = glGenBuffers;
    a.bind_buffer = glBindBuffer;
    a.buffer_data = glBufferData;
    a.delete_buffers = glDeleteBuffers;
    a.enable_vertex_attrib_array = glEnableVertexAttribArray;
    a.vertex_attrib_pointer = glVertexAttribPointer;
    a.enable = glEnable;
    a.depth_func = glDepthFunc;
    a.clear = glClear;
    a.draw_elements = glDrawElements;
    a.get_integerv = glGetIntegerv;
    a.disable = glDisable;
    a.viewport = glViewport;
    const bool es = !epoxy_is_desktop_gl();
    // The version comes as ten times the major plus the minor number, so 3.0 is 30.
    const int version = epoxy_gl_version();
    if ((!es && (version >= 30 || epoxy_has_gl_extension("GL_ARB_vertex_array_object"))) || (es && version >= 30)) {
        a.gen_vertex_arrays = glGenVertexArrays;
        a.bind_vertex_array = glBindVertexArray;
        a.delete_vertex_arrays = glDeleteVertexArrays;
    } else if (es && epoxy_has_gl_extension("GL_OES_vertex_array_object")) {
        a.gen_vertex_arrays = glGenVertexArraysOES;
        a.bind_vertex_array = glBindVertexArrayOES;
        a.delete_vertex_arrays = glDeleteVertexArraysOES;
    }
    // Framebuffer objects and their blits: core from OpenGL 3.0 and ES 3.0.
    if (version >= 30) {
        a.gen_framebuffers = glGenFramebuffers;
        a.bind_framebuffer = glBindFramebuffer;
        a.delete_framebuffers = glDeleteFramebuffers;
        a.check_framebuffer_status = glCheckFramebufferStatus;
        a.gen_renderbuffers = glGenRenderbuffers;
        a.bind_renderbuffer = glBindRenderbuffer;
        a.renderbuffer_storage = glRenderbufferStorage;
        a.framebuffer_renderbuffer = glFramebufferRenderbuffer;
        a.delete_renderbuffers = glDeleteRenderbuffers;
        a.blit_framebuffer = glBlitFramebuffer;
    }
    return api;
}

// Without an override each call builds a new table. The lock is released before that, as only the
// override is shared.
std::shared_ptr<const GlApi> mesh3d_gl_api() {
    {
        std::lock_guard lock(g_api_mutex);
        if (g_api_override) return g_api_override;
    }
    return context_gl_api();
}

// Passing null takes the override away again.
void set_mesh3d_gl_api_override(std::shared_ptr<const GlApi> api) {
    std::lock_guard lock(g_api_mutex);
    g_api_override = std::move(api);
}

// Examples: "1.30" selects Glsl120, "1.40" and "4.60" select Glsl140, "OpenGL ES GLSL ES 1.00"
// selects Es100. The " ES" test comes first because ES numbers its versions separately: 3.00 there
// is not desktop 3.00.
ShaderLevel shader_level(std::string_view text) {
    const auto [major, minor] = version_numbers(text);
    if (text.find(" ES") != std::string_view::npos) return major >= 3 ? ShaderLevel::Es300 : ShaderLevel::Es100;
    return (major >= 2 || (major == 1 && minor >= 40)) ? ShaderLevel::Glsl140 : ShaderLevel::Glsl120;
}

// Both shaders come from one template in which only the keywords and the fragment output differ.
// The attribute and uniform names must match those that `set_up` looks up.
ShaderSources terrain_shader_sources(ShaderLevel level) {
    const bool modern = level == ShaderLevel::Glsl140 || level == ShaderLevel::Es300;
    const bool es = level == ShaderLevel::Es100 || level == ShaderLevel::Es300;
    // The version directive has to open the source, so it is put before everything else, the
    // precision block included.
    std::string version;
    switch (level) {
        case ShaderLevel::Glsl120: version = "#version 120\n"; break;
        case ShaderLevel::Glsl140: version = "#version 140\n"; break;
        case ShaderLevel::Es100: version = "#version 100\n"; break;
        case ShaderLevel::Es300: version = "#version 300 es\n"; break;
    }
    const std::string in_attr = modern ? "in" : "attribute";
    const std::string out_var = modern ? "out" : "varying";
    const std::string in_var = modern ? "in" : "varying";
    ShaderSources s;
    // Doubled braces are how fmt writes a literal brace.
    s.vertex = version + fmt::format(
                             "{0} vec3 a_pos;\n"
                             "{0} vec3 a_normal;\n"
                             "{0} vec3 a_color;\n"
                             "uniform mat4 u_mvp;\n"
                             "{1} vec3 v_normal;\n"
                             "{1} vec3 v_color;\n"
                             "void main() {{\n"
                             "    v_normal = a_normal;\n"
                             "    v_color = a_color;\n"
                             "    gl_Position = u_mvp * vec4(a_pos, 1.0);\n"
                             "}}\n",
                             in_attr, out_var);
    // `abs` lights both sides of a triangle alike, so the winding does not matter. With a light
    // direction of unit length the factor runs from 0.22 to 1.0; a diffuse value of 0.5 gives 0.22
    // + 0.39 = 0.61.
    s.fragment = version + (es ? kPrecisionBlock : "") +
                 fmt::format("{0} vec3 v_normal;\n"
                             "{0} vec3 v_color;\n"
                             "uniform vec3 u_light_dir;\n"
                             "{1}"
                             "void main() {{\n"
                             "    vec3 n = normalize(v_normal);\n"
                             "    float diffuse = abs(dot(n, u_light_dir));\n"
                             "    float light = 0.22 + 0.78 * diffuse;\n"
                             "    {2} = vec4(v_color * light, 1.0);\n"
                             "}}\n",
                             in_var, modern ? "out vec4 out_color;\n" : "", modern ? "out_color" : "gl_FragColor");
    return s;
}

// On success the caller owns the shader and must delete it; on failure it is already deleted and
// the error carries the driver's log.
platform::Result<GLuint> compile_shader(const GlApi& gl, ShaderKind kind, const std::string& source) {
    const GLuint shader = gl.create_shader(kind == ShaderKind::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (shader == 0) return platform::fail("Unable to create Shader object");
    const char* text = source.c_str();
    const auto length = static_cast<GLint>(source.size());
    gl.shader_source(shader, 1, &text, &length);
    gl.compile_shader(shader);
    GLint ok = GL_FALSE;
    gl.get_shader_iv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = info_log(gl, shader, false);
        gl.delete_shader(shader);
        return platform::fail(std::move(log));
    }
    return shader;
}

// Condenses all that decides how the mesh looks into one number, which `draw_through_picture`
// compares with that of its last drawing. The mesh counts by address, so a changed terrain has to
// arrive as a new object.
std::uint64_t mesh3d_paint_content(const Mesh3dPaint& paint) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&](std::uint64_t v) {
        h ^= v;
        h *= 0x100000001b3ull;
        h ^= h >> 29;
    };
    mix(reinterpret_cast<std::uintptr_t>(paint.terrain_mesh.get()));
    mix(reinterpret_cast<std::uintptr_t>(paint.gl.get()));
    // The bits are mixed in, not the values, so the slightest camera change counts. 0.0 and -0.0
    // also differ, which costs no more than one extra drawing.
    for (float f : paint.mvp) mix(std::bit_cast<std::uint32_t>(f));
    for (float f : paint.light_dir) mix(std::bit_cast<std::uint32_t>(f));
    return h;
}

namespace {

// These functions are optional: if one is missing, the mesh is drawn directly into the window.
bool has_picture_entry_points(const GlApi& gl) {
    return gl.get_integerv && gl.disable && gl.viewport && gl.gen_framebuffers && gl.bind_framebuffer &&
           gl.delete_framebuffers && gl.check_framebuffer_status && gl.gen_renderbuffers && gl.bind_renderbuffer &&
           gl.renderbuffer_storage && gl.framebuffer_renderbuffer && gl.delete_renderbuffers && gl.blit_framebuffer;
}

// Resets the record as well as deleting the objects, so that neither the old size nor the old
// content mark is taken for that of a later picture.
void drop_picture(GlPicture& p, const GlApi& gl) {
    if (p.framebuffer != 0) gl.delete_framebuffers(1, &p.framebuffer);
    for (const GLuint rb : {p.color, p.depth}) {
        if (rb != 0) gl.delete_renderbuffers(1, &rb);
    }
    p = GlPicture{};
}

// A colour and depth target of the viewport's size; false when the context
// cannot make one (then the mesh is drawn into the window as it is).
bool picture_of_size(GlPicture& p, const GlApi& gl, int width, int height) {
    // An unchanged size keeps the picture and what is drawn in it; any other size starts again
    // from nothing.
    if (p.framebuffer != 0 && p.width == width && p.height == height) return true;
    drop_picture(p, gl);
    gl.gen_framebuffers(1, &p.framebuffer);
    gl.gen_renderbuffers(1, &p.color);
    gl.gen_renderbuffers(1, &p.depth);
    if (p.framebuffer == 0 || p.color == 0 || p.depth == 0) {
        drop_picture(p, gl);
        return false;
    }
    gl.bind_renderbuffer(GL_RENDERBUFFER, p.color);
    gl.renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.bind_renderbuffer(GL_RENDERBUFFER, p.depth);
    gl.renderbuffer_storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    gl.bind_renderbuffer(GL_RENDERBUFFER, 0);
    GLint previous = 0;
    // The caller's framebuffer is remembered because attaching the targets needs ours to be bound.
    gl.get_integerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, p.framebuffer);
    gl.framebuffer_renderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, p.color);
    gl.framebuffer_renderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, p.depth);
    const bool complete = gl.check_framebuffer_status(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Restored before the result is examined, so the failure path also leaves the caller's
    // framebuffer in place.
    gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (!complete) {
        drop_picture(p, gl);
        return false;
    }
    // The size is recorded only for a complete picture, since the test at the top takes a matching
    // size as ready for use.
    p.width = width;
    p.height = height;
    return true;
}

// Draws into whatever framebuffer and viewport are current, which lets the window and the picture
// share this code.
void draw_mesh(GlTerrainMesh& m, const Mesh3dPaint& paint) {
    const GlApi& gl = *m.context;
    gl.enable(GL_DEPTH_TEST);
    gl.depth_func(GL_LESS);
    // Only depth is cleared, so the colours beneath stay visible around the terrain. A clear obeys
    // the scissor box but not the viewport: in the window it stays inside the box, and in the
    // picture, where the scissor test is off, it covers the whole target.
    gl.clear(GL_DEPTH_BUFFER_BIT);
    gl.use_program(m.program);
    // GL_FALSE means no transposing, so `mvp` has to be in column-major order.
    if (m.u_mvp) gl.uniform_matrix4fv(*m.u_mvp, 1, GL_FALSE, paint.mvp.data());
    if (m.u_light_dir) gl.uniform3fv(*m.u_light_dir, 1, paint.light_dir.data());
    gl.bind_vertex_array(m.vertex_array);
    // The null pointer is an offset of 0 into the index buffer that the vertex array remembers.
    gl.draw_elements(GL_TRIANGLES, static_cast<GLsizei>(m.index_count), m.index_type, nullptr);
    gl.bind_vertex_array(0);
    gl.use_program(0);
    // Counts real drawings only; a frame served by copying the finished picture leaves it
    // unchanged.
    ++m.meshes_drawn;
}

// The mesh through the view's picture: drawn into it over a copy of what
// the window holds there (the panel beneath) when it shows something else,
// then copied into the window within the scissor box. False when there is
// no picture to be had.
bool draw_through_picture(GlTerrainMesh& m, const Mesh3dPaint& paint, const MeshViewport& v) {
    const GlApi& gl = *m.context;
    // A multisampled window cannot take a copy from a single-sampled picture.
    GLint sample_buffers = 0;
    gl.get_integerv(GL_SAMPLE_BUFFERS, &sample_buffers);
    if (sample_buffers != 0) return false;
    if (!picture_of_size(m.picture, gl, v.width, v.height)) return false;
    // Drawing and reading have separate bindings and both are changed below, so both are
    // remembered.
    GLint window_draw = 0, window_read = 0;
    gl.get_integerv(GL_DRAW_FRAMEBUFFER_BINDING, &window_draw);
    gl.get_integerv(GL_READ_FRAMEBUFFER_BINDING, &window_read);
    const std::uint64_t content = mesh3d_paint_content(paint);
    if (m.picture.content != content) {
        // The scissor box is in window coordinates and would cut off parts of the picture, whose
        // origin is 0,0.
        gl.disable(GL_SCISSOR_TEST);
        gl.bind_framebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(window_draw));
        gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, m.picture.framebuffer);
        // Brings the panel into the picture as background. A 640x480 viewport at 200,100 copies
        // the window area 200,100 to 840,580 onto 0,0 to 640,480.
        gl.blit_framebuffer(v.x, v.y, v.x + v.width, v.y + v.height, 0, 0, v.width, v.height, GL_COLOR_BUFFER_BIT,
                            GL_NEAREST);
        gl.viewport(0, 0, v.width, v.height);
        draw_mesh(m, paint);
        // The window's viewport and the scissor test come back before the copy below, which must
        // be clipped to the scissor box.
        gl.viewport(v.x, v.y, v.width, v.height);
        gl.enable(GL_SCISSOR_TEST);
        // Marked only after drawing, so the next call with the same paint goes straight to the
        // copy.
        m.picture.content = content;
    }
    // Runs on every call, drawn anew or not, because the window needs the picture each time it is
    // painted.
    gl.bind_framebuffer(GL_READ_FRAMEBUFFER, m.picture.framebuffer);
    gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(window_draw));
    gl.blit_framebuffer(0, 0, v.width, v.height, v.x, v.y, v.x + v.width, v.y + v.height, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    gl.bind_framebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(window_read));
    return true;
}

}  // namespace

// Must be called with the GL context current. The flag is raised before anything can return early,
// so it tells that the callback ran, not that a mesh was drawn.
void draw_terrain_mesh(const Mesh3dPaint& paint, const GlApi& gl_table, const MeshViewport& viewport) {
    paint.callback_ran->store(true);
    // Held to the end of the call, as the record in the cell is used throughout. The error lock is
    // taken inside this one; code that needs both must keep that order.
    std::lock_guard gl_lock(paint.gl->mutex);
    std::unique_ptr<GlTerrainMesh>& cell = paint.gl->mesh;
    if (!paint.terrain_mesh) return;
    // Compares object identity, not contents: the same mesh object is uploaded once and then
    // reused from paint to paint.
    if (!cell || cell->uploaded_mesh != paint.terrain_mesh) {
        // The table is copied into the record so that it outlives this call.
        auto api = std::make_shared<const GlApi>(gl_table);
        auto made = set_up(api, paint.terrain_mesh);
        if (!made) {
            const std::string text = made.error().outermost();
            platform::log::warn(kLogTarget, fmt::format("3D terrain mesh shader/buffer setup failed: {}", text));
            {
                // A lock of its own lets the error text be read without waiting for a drawing to
                // finish.
                std::lock_guard error_lock(paint.setup_error->mutex);
                paint.setup_error->text = text;
            }
            // The record of the previous mesh goes too, so no outdated terrain is shown; with the
            // cell empty, the next paint that has a mesh tries the set-up again.
            cell.reset();
            return;
        }
        // Replacing the record destroys the old one, which deletes its GL objects here, with the
        // context current.
        cell = std::move(*made);
        std::lock_guard error_lock(paint.setup_error->mutex);
        // A successful set-up withdraws the message of an earlier failure.
        paint.setup_error->text.reset();
    }
    GlTerrainMesh& m = *cell;
    // `draw_through_picture` gives up only before it has drawn anything, so after a false the
    // direct drawing below cannot paint the mesh twice.
    if (viewport.width > 0 && viewport.height > 0 && has_picture_entry_points(*m.context) &&
        draw_through_picture(m, paint, viewport))
        return;
    draw_mesh(m, paint);
}

}  // namespace corvale::viewer
