/*
 * Resolves the string ids in the definitions to positions, so that the daily steps can index by
 * number. One pass over the kinds and one over the goods fill the terms; the cache runs them on
 * the first request and again when asked about sets at other addresses.
 */
#include "halvane/src/lib/economy/definition_terms.hpp"

#include <algorithm>

#include "halvane/src/lib/economy/market.hpp"

namespace halvane {

DefinitionTerms definition_terms(const GoodSet& goods, const BusinessKindSet& kinds) {
    DefinitionTerms t;
    t.kinds.resize(kinds.size());
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const pellmark::BusinessKindDef& kind = kinds[k];
        KindGoods& out = t.kinds[k];
        for (const auto& [good, quantity] : kind.inputs) {
            const auto g = goods.position(good);
            if (!g) {
                // The unknown input is dropped and only this flag records it, so `inputs` can be
                // shorter than the kind's own list.
                out.inputs_known = false;
                continue;
            }
            const KindInput input{*g, quantity};
            out.inputs.push_back(input);
            const bool seen = std::any_of(out.firsts.begin(), out.firsts.end(),
                                          [&](const KindInput& f) { return f.good == input.good; });
            // Flour 1, grain 0.5, flour 3 leaves flour 1 and grain 0.5; the later quantity is not
            // added in.
            if (!seen) out.firsts.push_back(input);
        }
        out.names_output = kind.output_good.has_value();
        if (kind.output_good) {
            out.output = goods.position(*kind.output_good);
            out.makes_food = *kind.output_good == "food";
        }
    }
    t.spoilage.resize(goods.size());
    for (std::size_t g = 0; g < goods.size(); ++g) t.spoilage[g] = spoilage_rate(goods[g].id);
    t.food = goods.position("food");
    t.tools = goods.position("tools");
    t.bank = kinds.position("bank");
    t.builder_guild = kinds.position("builder_guild");
    return t;
}

DefinitionTermsCache& DefinitionTermsCache::operator=(const DefinitionTermsCache& other) {
    // Nothing is taken from `other`; the null pointer alone makes the next terms_for build.
    if (this != &other) terms_.reset();
    return *this;
}

const DefinitionTerms& DefinitionTermsCache::terms_for(const GoodSet& goods, const BusinessKindSet& kinds) {
    if (!terms_ || goods_ != &goods || kinds_ != &kinds) {
        // Replacing the terms frees the old ones, so references returned earlier dangle.
        terms_ = std::make_unique<DefinitionTerms>(definition_terms(goods, kinds));
        goods_ = &goods;
        kinds_ = &kinds;
    }
    return *terms_;
}

}  // namespace halvane
