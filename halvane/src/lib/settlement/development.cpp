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
    d = clamp_min_max(d, 0.0f, 1.0f);
    const float e = d * static_cast<float>(population);
    if (rule.min_population > e) return 0;
    if (rule.population_per_instance <= 0.0f) return 0;
    const float steps = std::floor((e - rule.min_population) / rule.population_per_instance);
    const auto n = platform::saturating_cast<std::uint64_t>(steps);
    return n == std::numeric_limits<std::uint64_t>::max() ? n : n + 1;
}

namespace {

// The good index of each kind's output, or none when it has none or names
// no known good.
std::vector<std::optional<std::uint64_t>> kind_outputs(const BusinessKindSet& kinds, const GoodSet& goods) {
    std::vector<std::optional<std::uint64_t>> out(kinds.size());
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (kinds[k].output_good) out[k] = goods.position(*kinds[k].output_good);
    }
    return out;
}

// Which kinds have an operating business.
std::vector<char> operating_kinds(const SettlementEconomy& economy, std::size_t kinds) {
    std::vector<char> operating(kinds, 0);
    for (const auto& [id, b] : economy.businesses) {
        if (is_operating(b) && b.kind < kinds) operating[b.kind] = 1;
    }
    return operating;
}

// Every operating business of one kind gets the same answer on a path, and
// the answer has no side effects, so the kinds are asked once each instead
// of walking the businesses at every step.
bool producible(std::uint64_t good, const BusinessKindSet& kinds, const GoodSet& goods,
                const std::vector<char>& operating, const std::vector<std::optional<std::uint64_t>>& outputs,
                std::vector<std::uint64_t>& path) {
    if (std::find(path.begin(), path.end(), good) != path.end()) return false;
    path.push_back(good);
    bool found = false;
    for (std::size_t k = 0; k < outputs.size() && !found; ++k) {
        if (!operating[k] || outputs[k] != good) continue;
        const auto& inputs = kinds[k].inputs;
        found = std::all_of(inputs.begin(), inputs.end(), [&](const auto& input) {
            const auto g = goods.position(input.first);
            return g && producible(*g, kinds, goods, operating, outputs, path);
        });
    }
    path.pop_back();
    return found;
}

}  // namespace

bool food_producible(const BusinessKindSet& kinds, const GoodSet& goods, const SettlementEconomy& economy) {
    const auto food = goods.position("food");
    if (!food) return false;
    std::vector<std::uint64_t> path;
    return producible(*food, kinds, goods, operating_kinds(economy, kinds.size()), kind_outputs(kinds, goods), path);
}

bool good_producible(std::uint64_t good, const BusinessKindSet& kinds, const GoodSet& goods,
                     const SettlementEconomy& economy, std::vector<std::uint64_t>& path) {
    return producible(good, kinds, goods, operating_kinds(economy, kinds.size()), kind_outputs(kinds, goods), path);
}

}  // namespace halvane
