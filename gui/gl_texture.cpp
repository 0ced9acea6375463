/*
 * Creates, refills and deletes 2D textures through three functions handed out as one backend.
 * Creating and refilling share specify, which acts on whichever texture is bound; BoundTexture
 * binds the right one first and puts the previous binding back afterwards. The GL name, widened to
 * 64 bits, serves as the texture's id.
 */
#include "gui/gl_texture.hpp"

#include <epoxy/gl.h>

namespace gui {

namespace {

GLint gl_filter(TextureFilter f) { return f == TextureFilter::linear ? GL_LINEAR : GL_NEAREST; }

// Uploads into the bound texture; an empty image becomes one transparent
// texel so that sampling it stays defined.
void specify(const ColorImage& image, TextureOptions options) {
    static const Color32 transparent{};
    // Too few pixels count as empty as well, since GL would read past the end of the vector. The
    // size_t factor keeps the product from overflowing in 32 bits.
    const bool empty = image.width == 0 || image.height == 0 || image.pixels.size() < std::size_t{image.width} * image.height;
    const GLsizei w = empty ? 1 : static_cast<GLsizei>(image.width);
    const GLsizei h = empty ? 1 : static_cast<GLsizei>(image.height);
    const void* data = empty ? static_cast<const void*>(&transparent) : static_cast<const void*>(image.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter(options.magnification));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter(options.minification));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A single level is uploaded, so sampling is limited to level 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Unpack settings belong to the context and may hold other values; the rows here follow each
    // other without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // A new texture reports 0 x 0, so its first upload allocates storage. A refill of unchanged
    // size overwrites the storage it has.
    GLint old_w = -1;
    GLint old_h = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &old_w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &old_h);
    if (old_w == w && old_h == h) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, data);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    }
}

class BoundTexture {
public:
    explicit BoundTexture(GLuint name) {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_);
        glBindTexture(GL_TEXTURE_2D, name);
    }
    ~BoundTexture() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_)); }
    BoundTexture(const BoundTexture&) = delete;
    BoundTexture& operator=(const BoundTexture&) = delete;

private:
    GLint previous_ = 0;
};

}  // namespace

TextureBackend gl_texture_backend() {
    return TextureBackend{
        [](const ColorImage& image, TextureOptions options) -> std::uint64_t {
            GLuint name = 0;
            glGenTextures(1, &name);
            BoundTexture bound(name);
            specify(image, options);
            return name;
        },
        [](std::uint64_t name, const ColorImage& image, TextureOptions options) {
            BoundTexture bound(static_cast<GLuint>(name));
            specify(image, options);
        },
        [](std::uint64_t name) {
            const GLuint n = static_cast<GLuint>(name);
            glDeleteTextures(1, &n);
        },
    };
}

}  // namespace gui
