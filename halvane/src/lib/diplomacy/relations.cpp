#include "halvane/src/lib/diplomacy/relations.hpp"

#include <iterator>

#include "halvane/src/lib/utils/clamp.hpp"

namespace halvane {

namespace {

using RelationMap = decltype(DiplomacyState::relations);

// Seeds (a, b) and returns the position just after it. Given the position of
// the key's successor as `hint`, the insertion takes constant time.
RelationMap::iterator seed_pair(RelationMap& relations, RelationMap::iterator hint, const Civilisation& a,
                                const Civilisation& b) {
    const auto entry = a.natural_relations.find(b.id);
    const float v = clamp_min_max(entry == a.natural_relations.end() ? 0.0f : entry->second, -1.0f, 1.0f);
    const auto size = relations.size();
    auto it = relations.try_emplace(hint, {a.civilisation_id, b.civilisation_id}, CivRelation{v, 0, 0});
    if (relations.size() == size) it->second.natural = v;
    return std::next(it);
}

}  // namespace

void seed_relations(DiplomacyState& diplomacy, const std::vector<Civilisation>& civilisations) {
    // Ids follow list order, so the pairs come in key order and each one
    // belongs just before the position after the one before.
    auto hint = diplomacy.relations.begin();
    for (const Civilisation& a : civilisations) {
        for (const Civilisation& b : civilisations) {
            if (b.civilisation_id == a.civilisation_id) continue;
            hint = seed_pair(diplomacy.relations, hint, a, b);
        }
    }
}

void seed_relations_of(DiplomacyState& diplomacy, const std::vector<Civilisation>& civilisations,
                       CivilisationId civilisation) {
    const Civilisation& c = civilisations[civilisation];
    auto& relations = diplomacy.relations;
    auto hint = relations.lower_bound({c.civilisation_id, 0});
    for (const Civilisation& other : civilisations) {
        if (other.civilisation_id == c.civilisation_id) continue;
        hint = seed_pair(relations, hint, c, other);
    }
    for (const Civilisation& other : civilisations) {
        if (other.civilisation_id == c.civilisation_id) continue;
        seed_pair(relations, relations.lower_bound({other.civilisation_id, c.civilisation_id}), other, c);
    }
}

}  // namespace halvane
