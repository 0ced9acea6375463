/*
 * Turns a rule, a population and a culture into a wanted number of businesses, and searches an
 * economy for a working supply chain. The public producibility functions first collect which kinds
 * have an operating business, then hand over to one recursive search that follows inputs back to
 * goods made from nothing. They share no state beyond the path of goods being looked into.
 */
#include "halvane/src/lib/settlement/development.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "halvane/src/lib/culture/values.hpp"
#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/numeric.hpp"

namespace halvane {

std::uint64_t development_desire(const pellmark::DevelopmentRule& rule, std::uint64_t population,
                                 const pellmark::Culture& culture) {
    float d = rule.base_desire;
    for (const auto& [name, weight] : rule.cultural_affinities) {
        const std::optional<float> v = name == "centralization" ? std::optional<float>(culture.government.centralization)
                                                                : cultural_value_by_name(culture.values, name);
        if (v) d += *v * weight;
    }
    // The clamp comes after the whole sum, so a negative affinity can cancel a positive one before
    // either bound applies.
    d = clamp_min_max(d, 0.0f, 1.0f);
    const float e = d * static_cast<float>(population);
    if (rule.min_population > e) return 0;
    if (rule.population_per_instance <= 0.0f) return 0;
    const float steps = std::floor((e - rule.min_population) / rule.population_per_instance);
    // A tiny population per instance can push the quotient past 64 bits, so the cast saturates,
    // and the next line skips the + 1 that would wrap the maximum to 0.
    const auto n = platform::saturating_cast<std::uint64_t>(steps);
    return n == std::numeric_limits<std::uint64_t>::max() ? n : n + 1;
}

namespace {

// Which kinds have an operating business.
std::vector<char> operating_kinds(const SettlementEconomy& economy, std::size_t kinds) {
    std::vector<char> operating(kinds, 0);
    for (const auto& [id, b] : economy.businesses) {
        // A kind number outside the definitions would index past the vector, so such a business is
        // ignored.
        if (is_operating(b) && b.kind < kinds) operating[b.kind] = 1;
    }
    return operating;
}

// Every operating business of one kind gets the same answer on a path, and
// the answer has no side effects, so the kinds are asked once each instead
// of walking the businesses at every step. A kind with an input that names
// no known good makes nothing producible.
bool producible(std::uint64_t good, const DefinitionTerms& terms, const std::vector<char>& operating,
                std::vector<std::uint64_t>& path) {
    if (std::find(path.begin(), path.end(), good) != path.end()) return false;
    path.push_back(good);
    bool found = false;
    for (std::size_t k = 0; k < terms.kinds.size() && !found; ++k) {
        const KindGoods& kind = terms.kinds[k];
        if (!operating[k] || kind.output != good) continue;
        found = kind.inputs_known && std::all_of(kind.inputs.begin(), kind.inputs.end(), [&](const KindInput& input) {
                    return producible(input.good, terms, operating, path);
                });
    }
    // The good comes off on success and failure alike, so sibling inputs may use it again and the
    // caller's path is unchanged.
    path.pop_back();
    return found;
}

}  // namespace

bool food_producible(const DefinitionTerms& terms, const SettlementEconomy& economy) {
    if (!terms.food) return false;
    std::vector<std::uint64_t> path;
    return producible(*terms.food, terms, operating_kinds(economy, terms.kinds.size()), path);
}

bool food_producible(const BusinessKindSet& kinds, const GoodSet& goods, const SettlementEconomy& economy) {
    return food_producible(definition_terms(goods, kinds), economy);
}

bool good_producible(std::uint64_t good, const BusinessKindSet& kinds, const GoodSet& goods,
                     const SettlementEconomy& economy, std::vector<std::uint64_t>& path) {
    const DefinitionTerms terms = definition_terms(goods, kinds);
    return producible(good, terms, operating_kinds(economy, kinds.size()), path);
}

}  // namespace halvane
