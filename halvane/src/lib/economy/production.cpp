/*
 * Works out an effective crew `e` for each operating business: it starts at the headcount and is
 * lowered by land, inputs and room for unsold output. It then takes `e * q` of each input and adds
 * `e * p` of output. Limits are all read before the stock changes, since inputs and output share
 * one map.
 */
#include "halvane/src/lib/economy/production.hpp"

#include <optional>

#include "platform/numeric.hpp"

namespace halvane {
namespace {

constexpr float kOutputCapDays = 14.0f;

}  // namespace

void run_production(SettlementEconomy& economy, const GoodSet& goods, const BusinessKindSet& kinds) {
    using platform::nan_max;
    using platform::nan_min;
    const DefinitionTerms& terms = economy.definition_terms.terms_for(goods, kinds);
    for (auto& [id, business] : economy.businesses) {
        if (!is_operating(business) || business.workers.empty()) continue;
        const pellmark::BusinessKindDef& kind = kinds[business.kind];
        const float w = static_cast<float>(static_cast<std::uint16_t>(business.workers.size()));

        float e = w;
        if (kind.requires_land && kind.land_per_worker > 0.0f) e = nan_min(w, business.land / kind.land_per_worker);
        const KindGoods& known = terms.kinds[business.kind];
        for (const auto& [g, q] : known.inputs) {
            // The whole crew's need, also when land limits the crew.
            const float need = w * q;
            if (!(need > 0.0f)) continue;
            auto it = business.stock.find(g);
            const float have = it == business.stock.end() ? 0.0f : it->second;
            // With 2 grain for a need of 5, a crew of five counts as 2. The scarcest input
            // decides, and the cap at 1 stops surplus stock from raising `e`.
            e = nan_min(e, nan_min(have / need, 1.0f) * w);
        }
        e = nan_max(e, 0.0f);

        const std::optional<std::size_t>& output = known.output;
        const float p = kind.output_per_worker;
        if (output && p > 0.0f) {
            const float cap = kOutputCapDays * p * w;
            auto it = business.stock.find(*output);
            const float held = it == business.stock.end() ? 0.0f : it->second;
            // With a cap of 140, 135 held and `p` 2, the room of 5 lowers `e` to 2.5.
            e = nan_min(e, nan_max(cap - held, 0.0f) / p);
        }

        for (const auto& [g, q] : known.inputs) {
            // An input not yet in stock gets an entry at 0 here.
            float& stock = business.stock[g];
            // Never takes more than is held, so rounding cannot push the stock below zero.
            stock -= nan_min(stock, e * q);
        }
        if (output) business.stock[*output] += e * p;
    }
}

}  // namespace halvane
