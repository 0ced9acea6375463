#pragma once
// The texture backend of the OpenGL runner. Needs the runner's context to
// be current on the calling thread.

#include "gui/texture.hpp"

namespace gui {

TextureBackend gl_texture_backend();

}  // namespace gui
