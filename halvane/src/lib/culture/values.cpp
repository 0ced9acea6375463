/*
 * Finds a cultural value from its text key by walking a fixed table that pairs each key with a
 * pointer to the matching member. Supporting another key takes just one more row and a larger
 * array size.
 */
#include "halvane/src/lib/culture/values.hpp"

#include <array>
#include <utility>

namespace halvane {

std::optional<float> cultural_value_by_name(const pellmark::CulturalValues& v, std::string_view name) {
    using Field = float pellmark::CulturalValues::*;
    static constexpr std::array<std::pair<std::string_view, Field>, 10> kFields = {{
        {"hierarchy", &pellmark::CulturalValues::hierarchy},
        {"collectivism", &pellmark::CulturalValues::collectivism},
        {"militarism", &pellmark::CulturalValues::militarism},
        {"tradition", &pellmark::CulturalValues::tradition},
        {"openness", &pellmark::CulturalValues::openness},
        {"spirituality", &pellmark::CulturalValues::spirituality},
        {"expansionism", &pellmark::CulturalValues::expansionism},
        {"nature_affinity", &pellmark::CulturalValues::nature_affinity},
        {"private_property", &pellmark::CulturalValues::private_property},
        {"monumentalism", &pellmark::CulturalValues::monumentalism},
    }};
    // Keys are compared exactly, with no folding of case or trimming. The member pointer is
    // applied to the caller's v, so the table holds no values itself.
    for (const auto& [key, field] : kFields) {
        if (key == name) return v.*field;
    }
    return std::nullopt;
}

}  // namespace halvane
