/*
 * Joins an error's context lines into one string and ends the process on broken invariants.
 */
#include "platform/error.hpp"

#include <cstdio>
#include <cstdlib>

namespace platform {

std::string Error::full() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += ": ";
        out += lines_[i];
    }
    return out;
}

void fatal(std::string_view message) {
    // abort need not flush stdio buffers, so pending stdout text could be lost otherwise.
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
