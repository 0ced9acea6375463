/*
 * Builds small war scenarios and runs warfare on them. A Theatre is filled step by step:
 * civilisations first, since a settlement copies its culture from one, then settlements, then
 * their guards and workshops. Treaties can be set between any of these steps, and run passes all
 * of it to the warfare code for one day. The goods and business kinds are fixed sets shared by
 * every Theatre.
 */
#include "halvane/src/lib/testing/war_fixture.hpp"

#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/warfare/warfare.hpp"
#include "platform/error.hpp"

namespace halvane::testing {

const pellmark::DefinitionSet<pellmark::GoodDef>& war_goods() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const auto set = [] {
        pellmark::DefinitionSet<pellmark::GoodDef> s;
        for (const char* id : {"food", "weapons", "armor", "security"}) {
            pellmark::GoodDef g;
            g.id = id;
            g.name = id;
            if (!s.insert(g)) platform::fatal("duplicate good in a test set");
        }
        return s;
    }();
    return set;
}

const pellmark::DefinitionSet<pellmark::BusinessKindDef>& war_kinds() {
    static const auto set = [] {
        pellmark::DefinitionSet<pellmark::BusinessKindDef> s;
        pellmark::BusinessKindDef guardhouse;
        guardhouse.id = "guardhouse";
        guardhouse.name = "Guardhouse";
        guardhouse.output_good = "security";
        pellmark::BusinessKindDef workshop;
        workshop.id = "workshop";
        workshop.name = "Workshop";
        if (!s.insert(guardhouse) || !s.insert(workshop)) platform::fatal("duplicate kind in a test set");
        return s;
    }();
    return set;
}

CivilisationId Theatre::add_civilisation(const pellmark::CulturalValues& values, float centralization) {
    Civilisation c;
    // The id is the index the civilisation is about to take: the third gets 2 and the name "civ2".
    // add_settlement looks it up by that index, so the list must not be reordered.
    c.civilisation_id = static_cast<CivilisationId>(civilisations.size());
    c.id = "civ" + std::to_string(c.civilisation_id);
    c.name = c.id;
    c.species = "human";
    c.culture.values = values;
    c.culture.government.centralization = centralization;
    civilisations.push_back(c);
    return c.civilisation_id;
}

std::size_t Theatre::add_settlement(CivilisationId civilisation, std::int32_t x, std::int32_t y, std::uint32_t adults) {
    Population people;
    // Houses adults in pairs of alternating sex, with an odd one alone: five adults make
    // households of 2, 2 and 1, and none makes no household.
    for (std::uint32_t i = 0; i < adults; i += 2) {
        const HouseholdId h = create_household(people);
        for (std::uint32_t k = i; k < std::min(adults, i + 2); ++k) {
            if (!create_citizen_in_household(people, h, 9000, static_cast<std::uint8_t>(k % 2))) {
                platform::fatal("test citizen");
            }
        }
    }
    const auto id = SettlementId{static_cast<std::uint16_t>(settlements.size())};
    FoundingParameters founding;
    founding.culture = civilisations.at(civilisation).culture;
    settlements.push_back(settlement_new(id, civilisation, x, y, 16, std::move(people), founding));
    return settlements.size() - 1;
}

namespace {

// Numbers businesses from 100 by how many there are, so the first in an empty settlement is 100
// and the next 101. Returns the stored business, not the local copy, so a caller's changes reach
// the settlement.
Business& new_business(Settlement& s, std::uint64_t kind) {
    Business b;
    b.id = BusinessId{static_cast<std::uint16_t>(s.economy.businesses.size() + 100)};
    b.kind = kind;
    b.owner = government_owner(s.id);
    return s.economy.businesses.emplace(b.id, b).first->second;
}

}  // namespace

void Theatre::add_guards(std::size_t settlement, std::uint16_t count) {
    Business& b = new_business(settlements.at(settlement), kGuardhouse);
    // Guards from outside the citizen list: casualties never thin them.
    b.workers.assign(count, CitizenId{60000});
}

void Theatre::add_workshops(std::size_t settlement, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count; ++i) new_business(settlements.at(settlement), kWorkshop);
}

void Theatre::set_war(CivilisationId a, CivilisationId b, bool war) {
    // Creates the treaty when the pair has none yet, even for war = false, and leaves the other
    // terms of an existing one alone.
    diplomacy.treaties[treaty_key(a, b)].at_war = war ? 1 : 0;
}

void Theatre::set_defensive_pact(CivilisationId a, CivilisationId b) {
    diplomacy.treaties[treaty_key(a, b)].defensive_pact = 1;
}

void Theatre::run(std::uint64_t day) {
    run_warfare(warfare, day, settlements, diplomacy, war_goods(), war_kinds(), civilisations);
}

}  // namespace halvane::testing
