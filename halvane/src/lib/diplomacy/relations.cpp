#include "halvane/src/lib/diplomacy/relations.hpp"

#include "halvane/src/lib/utils/clamp.hpp"

namespace halvane {

namespace {

void seed_pair(DiplomacyState& diplomacy, const Civilisation& a, const Civilisation& b) {
    const auto entry = a.natural_relations.find(b.id);
    const float v = clamp_min_max(entry == a.natural_relations.end() ? 0.0f : entry->second, -1.0f, 1.0f);
    auto [it, inserted] = diplomacy.relations.try_emplace({a.civilisation_id, b.civilisation_id}, CivRelation{v, 0, 0});
    if (!inserted) it->second.natural = v;
}

}  // namespace

void seed_relations(DiplomacyState& diplomacy, const std::vector<Civilisation>& civilisations) {
    for (const Civilisation& a : civilisations) {
        for (const Civilisation& b : civilisations) {
            if (b.civilisation_id == a.civilisation_id) continue;
            seed_pair(diplomacy, a, b);
        }
    }
}

void seed_relations_of(DiplomacyState& diplomacy, const std::vector<Civilisation>& civilisations,
                       CivilisationId civilisation) {
    const Civilisation& c = civilisations[civilisation];
    for (const Civilisation& other : civilisations) {
        if (other.civilisation_id == c.civilisation_id) continue;
        seed_pair(diplomacy, c, other);
        seed_pair(diplomacy, other, c);
    }
}

}  // namespace halvane
