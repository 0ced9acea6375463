// The set-up and draw of the terrain mesh against a recording stand-in for
// the OpenGL entry points: no context is needed to see what is created,
// deleted, drawn and reported.
#include "corvale/src/viewer/mesh3d/gl_terrain_mesh.hpp"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log.hpp"

namespace corvale::viewer {
namespace {

// What the stand-in was asked to do, and how it should answer.
struct FakeGl {
    // Answers the compile status of both shaders alike; one flag cannot fail just the fragment
    // shader.
    bool compile_ok = true;
    bool link_ok = true;
    bool buffers_ok = true;
    std::string shader_log = "0:4(2): error: syntax error";
    // Names start at 1 because OpenGL reserves 0 for no object, and the tests read framebuffer 0
    // as the window.
    GLuint next = 1;
    // One counter serves all kinds, so a name identifies one object and an empty map proves that
    // nothing made is left undeleted.
    std::map<GLuint, std::string> live;  // name -> kind
    std::vector<std::string> sources;
    // Minus one means no draw call came, which keeps it apart from a draw of 0 indices.
    GLsizei drawn_count = -1;
    GLenum drawn_type = 0;
    int draws = 0;
    // Framebuffer objects: which is bound for drawing, and every blit as
    // (read framebuffer, draw framebuffer).
    GLuint draw_fb = 0;
    GLuint read_fb = 0;
    bool complete = true;
    GLint sample_buffers = 0;  // the window's: a multisampled one takes no blit in
    std::vector<std::pair<GLuint, GLuint>> blits;
    // The draw framebuffer bound at each mesh draw, in order; 0 is the window.
    std::vector<GLuint> drawn_into;
};
FakeGl* fake = nullptr;

GLuint make(const char* kind) {
    const GLuint n = fake->next++;
    fake->live[n] = kind;
    return n;
}
// Erasing a name that is not there, 0 included, does nothing, just as OpenGL ignores deleting 0.
void drop(GLuint n) { fake->live.erase(n); }

// Every string query gets the same answer; read as a shading language version, "4.50" selects the
// Glsl140 sources, hence the "#version 140" expected below.
const GLubyte* APIENTRY get_string(GLenum) { return reinterpret_cast<const GLubyte*>("4.50"); }
GLuint APIENTRY create_shader(GLenum) { return make("shader"); }
// Reads one string by its explicit length, so the caller must pass a length array and not rely on
// a terminator.
void APIENTRY shader_source(GLuint, GLsizei, const GLchar* const* text, const GLint* length) {
    fake->sources.emplace_back(text[0], static_cast<std::size_t>(length[0]));
}
void APIENTRY compile(GLuint) {}
// Any query but the compile status is taken as the log length, which in OpenGL counts the
// terminator: the default log has 27 characters, so the answer is 28.
void APIENTRY shader_iv(GLuint, GLenum what, GLint* out) {
    *out = what == GL_COMPILE_STATUS ? (fake->compile_ok ? GL_TRUE : GL_FALSE)
                                     : static_cast<GLint>(fake->shader_log.size() + 1);
}
void APIENTRY shader_log(GLuint, GLsizei size, GLsizei* written, GLchar* out) {
    // Leaves room for the terminator, so the size must be at least 1: the subtraction is unsigned.
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(size) - 1, fake->shader_log.size());
    std::memcpy(out, fake->shader_log.data(), n);
    out[n] = '\0';
    *written = static_cast<GLsizei>(n);
}
void APIENTRY delete_shader(GLuint n) { drop(n); }
GLuint APIENTRY create_program() { return make("program"); }
void APIENTRY attach(GLuint, GLuint) {}
void APIENTRY link(GLuint) {}
// The 5 is the log length of "link", four characters and the terminator.
void APIENTRY program_iv(GLuint, GLenum what, GLint* out) {
    *out = what == GL_LINK_STATUS ? (fake->link_ok ? GL_TRUE : GL_FALSE) : 5;
}
void APIENTRY program_log(GLuint, GLsizei, GLsizei* written, GLchar* out) {
    // Copies all five bytes whatever the buffer size, relying on the caller having sized its
    // buffer from the length reported by program_iv.
    std::memcpy(out, "link", 5);
    *written = 4;
}
void APIENTRY delete_program(GLuint n) { drop(n); }
void APIENTRY use_program(GLuint) {}
// Minus one is OpenGL's answer for an attribute the linked program does not use. The set-up has to
// live with it: the tests still expect four buffers and a successful draw.
GLint APIENTRY attrib_location(GLuint, const GLchar* name) { return std::strcmp(name, "a_color") == 0 ? -1 : 1; }
// Zero is a valid location, so the set-up must not take it for a missing uniform; the first test
// checks that u_mvp is present.
GLint APIENTRY uniform_location(GLuint, const GLchar*) { return 0; }
void APIENTRY uniform_matrix(GLint, GLsizei, GLboolean, const GLfloat*) {}
void APIENTRY uniform3(GLint, GLsizei, const GLfloat*) {}
// Writes a single name whatever the count, as do the other gen functions here, and the delete
// functions drop a single one; objects must therefore be requested and deleted one per call.
void APIENTRY gen_vertex_arrays(GLsizei, GLuint* out) { *out = make("vertex array"); }
void APIENTRY bind_vertex_array(GLuint) {}
void APIENTRY delete_vertex_arrays(GLsizei, const GLuint* n) { drop(*n); }
// A name of 0 stands for a failed creation and is not entered in live, so the clean-up check
// counts just the objects really made.
void APIENTRY gen_buffers(GLsizei, GLuint* out) { *out = fake->buffers_ok ? make("buffer") : 0; }
void APIENTRY bind_buffer(GLenum, GLuint) {}
void APIENTRY buffer_data(GLenum, GLsizeiptr, const void*, GLenum) {}
void APIENTRY delete_buffers(GLsizei, const GLuint* n) { drop(*n); }
void APIENTRY enable_attrib(GLuint) {}
void APIENTRY attrib_pointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {}
void APIENTRY enable(GLenum) {}
void APIENTRY depth_func(GLenum) {}
void APIENTRY clear(GLbitfield) {}
// Takes the target from the current binding, since the call itself does not name a framebuffer.
void APIENTRY draw_elements(GLenum, GLsizei count, GLenum type, const void*) {
    fake->drawn_count = count;
    fake->drawn_type = type;
    ++fake->draws;
    fake->drawn_into.push_back(fake->draw_fb);
}
// Besides the sample count and the draw binding, any query is answered with the read framebuffer;
// code asking for another value needs a new branch here.
void APIENTRY get_integerv(GLenum what, GLint* out) {
    if (what == GL_SAMPLE_BUFFERS) {
        *out = fake->sample_buffers;
        return;
    }
    *out = static_cast<GLint>(what == GL_DRAW_FRAMEBUFFER_BINDING ? fake->draw_fb : fake->read_fb);
}
void APIENTRY disable(GLenum) {}
void APIENTRY viewport(GLint, GLint, GLsizei, GLsizei) {}
void APIENTRY gen_framebuffers(GLsizei, GLuint* out) { *out = make("framebuffer"); }
// As in OpenGL, GL_FRAMEBUFFER binds both the draw and the read side, so a restore that covers one
// side shows up in draw_fb or read_fb.
void APIENTRY bind_framebuffer(GLenum target, GLuint fb) {
    if (target == GL_DRAW_FRAMEBUFFER || target == GL_FRAMEBUFFER) fake->draw_fb = fb;
    if (target == GL_READ_FRAMEBUFFER || target == GL_FRAMEBUFFER) fake->read_fb = fb;
}
void APIENTRY delete_framebuffers(GLsizei, const GLuint* n) { drop(*n); }
GLenum APIENTRY check_status(GLenum) { return fake->complete ? GL_FRAMEBUFFER_COMPLETE : GL_FRAMEBUFFER_UNSUPPORTED; }
void APIENTRY gen_renderbuffers(GLsizei, GLuint* out) { *out = make("renderbuffer"); }
void APIENTRY bind_renderbuffer(GLenum, GLuint) {}
void APIENTRY renderbuffer_storage(GLenum, GLenum, GLsizei, GLsizei) {}
void APIENTRY framebuffer_renderbuffer(GLenum, GLenum, GLenum, GLuint) {}
void APIENTRY delete_renderbuffers(GLsizei, const GLuint* n) { drop(*n); }
// A blit copies between whatever is bound, so the pair comes from the tracked bindings and not
// from the arguments.
void APIENTRY blit(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) {
    fake->blits.emplace_back(fake->read_fb, fake->draw_fb);
}

// Leaves the framebuffer entries null, which makes draw_terrain_mesh draw straight into the window
// on every call.
GlApi fake_api() {
    GlApi a;
    a.get_string = get_string;
    a.create_shader = create_shader;
    a.shader_source = shader_source;
    a.compile_shader = compile;
    a.get_shader_iv = shader_iv;
    a.get_shader_info_log = shader_log;
    a.delete_shader = delete_shader;
    a.create_program = create_program;
    a.attach_shader = attach;
    a.link_program = link;
    a.get_program_iv = program_iv;
    a.get_program_info_log = program_log;
    a.delete_program = delete_program;
    a.use_program = use_program;
    a.get_attrib_location = attrib_location;
    a.get_uniform_location = uniform_location;
    a.uniform_matrix4fv = uniform_matrix;
    a.uniform3fv = uniform3;
    a.gen_vertex_arrays = gen_vertex_arrays;
    a.bind_vertex_array = bind_vertex_array;
    a.delete_vertex_arrays = delete_vertex_arrays;
    a.gen_buffers = gen_buffers;
    a.bind_buffer = bind_buffer;
    a.buffer_data = buffer_data;
    a.delete_buffers = delete_buffers;
    a.enable_vertex_attrib_array = enable_attrib;
    a.vertex_attrib_pointer = attrib_pointer;
    a.enable = enable;
    a.depth_func = depth_func;
    a.clear = clear;
    a.draw_elements = draw_elements;
    return a;
}

// Adds the entries for the view's own picture, so that frames with unchanged content can be
// copied.
GlApi fake_api_with_framebuffers() {
    GlApi a = fake_api();
    a.get_integerv = get_integerv;
    a.disable = disable;
    a.viewport = viewport;
    a.gen_framebuffers = gen_framebuffers;
    a.bind_framebuffer = bind_framebuffer;
    a.delete_framebuffers = delete_framebuffers;
    a.check_framebuffer_status = check_status;
    a.gen_renderbuffers = gen_renderbuffers;
    a.bind_renderbuffer = bind_renderbuffer;
    a.renderbuffer_storage = renderbuffer_storage;
    a.framebuffer_renderbuffer = framebuffer_renderbuffer;
    a.delete_renderbuffers = delete_renderbuffers;
    a.blit_framebuffer = blit;
    return a;
}

// Points the global at a member, so a test can start afresh with gl_ = FakeGl{} while the pointer
// stays valid. Objects made before such a reset must be deleted first, because the names begin at
// 1 again.
class TerrainDraw : public ::testing::Test {
protected:
    TerrainDraw() { fake = &gl_; }
    ~TerrainDraw() override {
        view_.reset();  // its objects are deleted through the stand-in
        fake = nullptr;
    }

    // A view holding a mesh of that many vertices.
    Mesh3dPaint paint_for(std::size_t vertices, MeshIndices indices) {
        auto mesh = std::make_shared<TerrainMesh>();
        mesh->positions.assign(vertices, {0.0f, 0.0f, 0.0f});
        mesh->normals.assign(vertices, {0.0f, 1.0f, 0.0f});
        mesh->colors.assign(vertices, {1.0f, 1.0f, 1.0f});
        mesh->indices = std::move(indices);
        // Replaces the fixture's view, but a paint returned earlier shares its cells and keeps
        // that view's GL objects alive until the test resets them.
        view_ = new_mesh3d_view();
        set_mesh3d_mesh(*view_, MeshKey{}, mesh);
        // The values follow the member order of Mesh3dPaint. The matrix is all zeros, which is
        // enough as nothing is rasterised; a test changes one element to stand for a camera move.
        return Mesh3dPaint{view_->callback_ran, view_->gl, view_->terrain_mesh, view_->setup_error, {}, kLightDirection};
    }

    FakeGl gl_;
    std::shared_ptr<Mesh3dView> view_;
};

TEST_F(TerrainDraw, SetsUpOnceAndDrawsEveryCall) {
    const Mesh3dPaint paint = paint_for(4, std::vector<std::uint16_t>{0, 2, 1, 1, 2, 3});
    const GlApi api = fake_api();
    draw_terrain_mesh(paint, api);
    draw_terrain_mesh(paint, api);
    EXPECT_TRUE(paint.callback_ran->load());
    EXPECT_EQ(gl_.draws, 2);
    EXPECT_EQ(gl_.drawn_count, 6);
    EXPECT_EQ(gl_.drawn_type, static_cast<GLenum>(GL_UNSIGNED_SHORT));
    ASSERT_EQ(gl_.sources.size(), 2u) << "compiled once";
    // rfind from position 0 matches at the start or not at all, so this is a prefix test.
    EXPECT_EQ(gl_.sources[0].rfind("#version 140\n", 0), 0u);
    // Program, vertex array and four buffers live; the shaders are gone.
    std::map<std::string, int> kinds;
    for (const auto& [name, kind] : gl_.live) ++kinds[kind];
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"buffer", 4}, {"program", 1}, {"vertex array", 1}}));
    ASSERT_TRUE(paint.gl->mesh);
    EXPECT_TRUE(paint.gl->mesh->u_mvp);
    EXPECT_FALSE(paint.setup_error->text);

    // Dropping the view deletes everything through the stored table.
    view_.reset();
    // The paint shares the GL cell, so dropping the view alone frees nothing; resetting the mesh
    // runs its destructor.
    paint.gl->mesh.reset();
    EXPECT_TRUE(gl_.live.empty());
}

// Frames that show the same camera, mesh and size (a pointer moving over
// the view, a tooltip) copy the picture drawn before; only a new content or
// size draws the mesh again. The window's own framebuffer is bound again
// after every call.
TEST_F(TerrainDraw, AnUnchangedViewIsCopiedNotDrawnAgain) {
    Mesh3dPaint paint = paint_for(4, std::vector<std::uint16_t>{0, 2, 1, 1, 2, 3});
    const GlApi api = fake_api_with_framebuffers();
    // The size must not be empty, or the mesh would be drawn straight into the window and no
    // picture kept.
    const MeshViewport v{10, 20, 300, 200};
    for (int i = 0; i < 5; ++i) draw_terrain_mesh(paint, api, v);
    EXPECT_EQ(gl_.draws, 1);
    ASSERT_EQ(gl_.drawn_into.size(), 1u);
    const GLuint picture = gl_.drawn_into[0];
    EXPECT_NE(picture, 0u) << "drawn into the picture, not the window";
    // The panel beneath copied in once, the picture copied out every call.
    std::vector<std::pair<GLuint, GLuint>> expected{{0u, picture}};
    for (int i = 0; i < 5; ++i) expected.emplace_back(picture, 0u);
    // Six blits for five calls: one from the window into the picture before the single mesh draw,
    // then one back to the window per call.
    EXPECT_EQ(gl_.blits, expected);
    EXPECT_EQ(gl_.draw_fb, 0u);
    EXPECT_EQ(gl_.read_fb, 0u);
    EXPECT_EQ(paint.gl->mesh->meshes_drawn, 1u);

    // The matrix is part of the paint's content number, so changing one element makes the picture
    // stale.
    paint.mvp[0] = 2.0f;  // the camera moved
    draw_terrain_mesh(paint, api, v);
    EXPECT_EQ(gl_.draws, 2);
    draw_terrain_mesh(paint, api, MeshViewport{10, 20, 310, 200});  // the view grew
    EXPECT_EQ(gl_.draws, 3);
    // The picture now has the new size, so repeating the same call copies it and the count stays
    // at 3.
    draw_terrain_mesh(paint, api, MeshViewport{10, 20, 310, 200});
    EXPECT_EQ(gl_.draws, 3);

    // Without a complete framebuffer the mesh goes straight to the window.
    view_.reset();
    paint.gl->mesh.reset();
    // The old mesh is deleted by now, while the state that made its objects was still in place.
    gl_ = FakeGl{};
    gl_.complete = false;
    paint = paint_for(4, std::vector<std::uint16_t>{0, 2, 1});
    draw_terrain_mesh(paint, api, v);
    draw_terrain_mesh(paint, api, v);
    // Two calls give two draws into framebuffer 0: without a picture there is nothing to copy,
    // even for unchanged content.
    EXPECT_EQ(gl_.drawn_into, (std::vector<GLuint>{0u, 0u}));
    EXPECT_TRUE(gl_.blits.empty());
    std::map<std::string, int> kinds;
    for (const auto& [name, kind] : gl_.live) ++kinds[kind];
    EXPECT_EQ(kinds.count("framebuffer"), 0u) << "an incomplete picture is deleted";

    // A multisampled window takes no copy from a picture: drawn straight in.
    view_.reset();
    paint.gl->mesh.reset();
    gl_ = FakeGl{};
    // The framebuffer functions are there and complete, so the window's sample count alone rules
    // the picture out.
    gl_.sample_buffers = 1;
    paint = paint_for(4, std::vector<std::uint16_t>{0, 2, 1});
    draw_terrain_mesh(paint, api, v);
    EXPECT_EQ(gl_.drawn_into, (std::vector<GLuint>{0u}));
    EXPECT_TRUE(gl_.blits.empty());
}

TEST_F(TerrainDraw, NoTrianglesStillSetsUp) {
    // The empty list holds 32-bit indices: the type drawn follows the element type and not the
    // number of indices or vertices.
    const Mesh3dPaint paint = paint_for(3, std::vector<std::uint32_t>{});
    draw_terrain_mesh(paint, fake_api());
    EXPECT_EQ(gl_.drawn_count, 0);
    EXPECT_EQ(gl_.drawn_type, static_cast<GLenum>(GL_UNSIGNED_INT));
}

TEST_F(TerrainDraw, FailuresAreReportedCleanedUpAndRetried) {
    const struct {
        const char* name;
        void (*arrange)(FakeGl&, GlApi&);
        const char* error;
    } cases[] = {
        {"compile", [](FakeGl& g, GlApi&) { g.compile_ok = false; }, "0:4(2): error: syntax error"},
        {"link", [](FakeGl& g, GlApi&) { g.link_ok = false; }, "link"},
        {"vertex arrays", [](FakeGl&, GlApi& a) { a.gen_vertex_arrays = nullptr; }, "Unable to create VertexArray object"},
        {"buffers", [](FakeGl& g, GlApi&) { g.buffers_ok = false; }, "Unable to create Buffer object"},
    };
    for (const auto& c : cases) {
        gl_ = FakeGl{};
        GlApi api = fake_api();
        c.arrange(gl_, api);
        const Mesh3dPaint paint = paint_for(4, std::vector<std::uint16_t>{0, 2, 1});
        // Made anew for each case, so the two events counted below belong to this case alone.
        platform::log::Capture capture;
        draw_terrain_mesh(paint, api);
        draw_terrain_mesh(paint, api);
        const std::string warning = std::string("3D terrain mesh shader/buffer setup failed: ") + c.error;
        const auto events = capture.with_message(warning);
        ASSERT_EQ(events.size(), 2u) << c.name << ": retried and logged every time";
        EXPECT_EQ(events[0].level, platform::log::Level::Warn);
        EXPECT_EQ(events[0].target, "corvale::viewer::mesh3d");
        EXPECT_EQ(paint.setup_error->text, c.error) << c.name;
        EXPECT_FALSE(paint.gl->mesh) << c.name;
        EXPECT_EQ(gl_.draws, 0) << c.name;
        EXPECT_TRUE(gl_.live.empty()) << c.name << ": what the attempt made is deleted";

        // Once the context behaves, the next paint sets up and clears the error.
        gl_.compile_ok = gl_.link_ok = gl_.buffers_ok = true;
        // A fresh table is needed as well as the reset flags, since the vertex array case took an
        // entry out of its own copy.
        draw_terrain_mesh(paint, fake_api());
        EXPECT_FALSE(paint.setup_error->text) << c.name;
        EXPECT_EQ(gl_.draws, 1) << c.name;
        view_.reset();
        // Deletes this case's objects before the next turn replaces gl_ and restarts the names.
        paint.gl->mesh.reset();
    }
}

}  // namespace
}  // namespace corvale::viewer
