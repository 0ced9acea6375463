#pragma once
// `dump-images`: generates a world without a window and writes chosen
// layers of it as PNG files, driving the same state, stage runners, export
// and PNG writer as the GUI from the calling thread.

#include <ostream>
#include <string>

#include "corvale/src/viewer/mod/tool_cli.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "platform/error.hpp"

namespace corvale::viewer {

// "{stem}_seed_{seed}_world_{width}x{height}.png".
std::string dump_file_name(Tab tab, std::uint64_t seed, std::uint32_t world_width, std::uint32_t world_height);

// Builds the state from the built-in defaults with the options' overrides
// and dumps. On success "generation: {:.3}s" and one "wrote {}" per file
// went to `out`; on failure nothing was printed and the error holds one
// message.
platform::Status run_dump_images(const DumpImages& options, std::ostream& out);

// The dump on a state built by the caller (the options' overrides are
// applied to it first). Consumes the state: it is released before the
// "wrote" lines.
platform::Status dump_with_app(WorldToolApp app, const DumpImages& options, std::ostream& out);

}  // namespace corvale::viewer
