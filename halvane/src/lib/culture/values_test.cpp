/*
 * Checks the name lookup from both sides: known keys must give their own member, and other names
 * must give nothing.
 */
#include "halvane/src/lib/culture/values.hpp"

#include <gtest/gtest.h>

#include "pellmark/src/business_kinds.hpp"

namespace halvane {
namespace {

TEST(CulturalValueByName, EveryKeyReadsItsOwnValue) {
    // Filled in member order with ten different numbers, so two keys swapped in the lookup table
    // would show up as wrong values.
    const pellmark::CulturalValues v{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
    const std::pair<const char*, float> cases[] = {
        {"hierarchy", 0.1f},    {"collectivism", 0.2f}, {"militarism", 0.3f},      {"tradition", 0.4f},
        {"openness", 0.5f},     {"spirituality", 0.6f}, {"expansionism", 0.7f},    {"nature_affinity", 0.8f},
        {"private_property", 0.9f}, {"monumentalism", 1.0f},
    };
    for (const auto& [name, value] : cases) EXPECT_EQ(cultural_value_by_name(v, name), value) << name;
}

TEST(CulturalValueByName, OtherNamesHaveNoValue) {
    const pellmark::CulturalValues v{};
    // Includes near misses in case, trailing space and separator, which a looser comparison would
    // let through.
    for (const char* name : {"centralization", "Hierarchy", "hierarchy ", "", "nature affinity", "wealth"}) {
        EXPECT_EQ(cultural_value_by_name(v, name), std::nullopt) << name;
    }
    // Every name a development rule may use is a value here, except the
    // government's centralization.
    for (std::string_view name : pellmark::kCulturalAffinityNames) {
        // Ties the lookup to the list of names rules may use, so a name added there without a
        // value here fails.
        EXPECT_EQ(cultural_value_by_name(v, name).has_value(), name != "centralization") << name;
    }
}

}  // namespace
}  // namespace halvane
