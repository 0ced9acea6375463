# Writes a C++ source defining `std::string_view <FUNCTION>()` that returns
# the bytes of INPUT unchanged. Run with cmake -P at build time.
file(READ "${INPUT}" content)
string(FIND "${content}" ")tarnhollow_text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter")
endif()
file(WRITE "${OUTPUT}"
"// Generated from ${INPUT}; do not edit.
#include <string_view>
namespace corvale {
std::string_view ${FUNCTION}() {
    static constexpr char text[] = R\"tarnhollow_text(${content})tarnhollow_text\";
    return std::string_view(text, sizeof text - 1);
}
}  // namespace corvale
")
