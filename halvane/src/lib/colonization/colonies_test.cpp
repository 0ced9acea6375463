// A colony bound to its metropole, on scripted pairs of towns: food aid and
// the goods levy on levy days, the money the levy moves, the metropole
// that stands in for a dead one, and every thirty days the colony's drift
// toward its civilisation's culture with its loyalty and unrest.
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "halvane/src/lib/colonization/colonisation.hpp"
#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

using pellmark::Culture;

constexpr std::uint64_t kFood = 0;

Population people(std::size_t households) {
    Population p;
    for (std::size_t h = 0; h < households; ++h) {
        const HouseholdId id = create_household(p);
        for (std::uint16_t k = 0; k < 2; ++k) (void)create_citizen_in_household(p, id, 9000, static_cast<std::uint8_t>(k));
    }
    return p;
}

std::int64_t money_of(const Settlement& s) {
    std::int64_t sum = 0;
    for (const auto& [owner, balance] : s.economy.accounts.balances) sum += balance;
    return sum;
}

std::int64_t flow(const Settlement& s) { return s.economy.money_flows.created() - s.economy.money_flows.destroyed(); }

struct Colonies {
    std::shared_ptr<const corvale::GeneratedWorld> world =
        testing::small_world(64, 64, [](std::uint32_t, std::uint32_t) { return true; });
    std::shared_ptr<const pellmark::DefinitionSet<pellmark::GoodDef>> goods =
        testing::goods_of({testing::good_def("food", pellmark::GoodCategory::Final, 1.0f)});
    std::shared_ptr<const pellmark::DefinitionSet<pellmark::BusinessKindDef>> kinds = testing::kinds_of({});
    ColonisationState state;
    std::vector<Settlement> settlements;
    std::vector<Civilisation> civilisations;
    DiplomacyState diplomacy;

    explicit Colonies(const Culture& culture = {}, std::size_t civilisation_count = 1) {
        for (std::size_t i = 0; i < civilisation_count; ++i) {
            Civilisation c;
            c.id = "civ" + std::to_string(i);
            c.name = "Civ " + std::to_string(i);
            c.species = "human";
            c.culture = culture;
            c.civilisation_id = static_cast<CivilisationId>(i);
            civilisations.push_back(c);
        }
    }
    Settlement& add(CivilisationId civ, std::int32_t x, std::size_t households, float food = 0.0f,
                    std::int64_t government = 0, const Culture& culture = {}) {
        const SettlementId id{static_cast<std::uint16_t>(settlements.size())};
        settlements.push_back(settlement_new(id, civ, x, 0, 16, people(households),
                                             FoundingParameters{0, government, 0, culture}));
        if (food > 0.0f) settlements.back().economy.stocks[kFood] = food;
        return settlements.back();
    }
    ColonyLink& link(std::uint16_t colony, std::uint16_t metropole, ColonyCharter charter, std::uint64_t levy_day) {
        ColonyLink l;
        l.colony = SettlementId{colony};
        l.metropole = SettlementId{metropole};
        l.charter = charter;
        l.loyalty = 0.5f;
        l.next_levy_day = levy_day;
        state.colonies.push_back(l);
        return state.colonies.back();
    }
    void run(std::uint64_t day) {
        run_colonization(state, day, settlements, civilisations, diplomacy, *world, *goods, *kinds, 3);
    }
    float food(std::size_t i) const { return settlements[i].economy.stocks.at(kFood); }
    std::vector<DiplomaticEvent> events(DiplomaticEventTag tag) const {
        std::vector<DiplomaticEvent> out;
        for (const DiplomaticEvent& e : diplomacy.recent_events)
            if (e.kind.tag == tag) out.push_back(e);
        return out;
    }
};

// On a levy day, a colony (settlement 1) or metropole (settlement 0) with
// under 10 days of food gets aid from the other when it has over 30 days:
// enough for 10 days of its own, as far as the giver keeps 30 days. A day
// of food is 0.25 per citizen; each town has 20 citizens.
TEST(ColonyLife, FoodAidFlowsToTheHungrySideWhenTheOtherHasPlenty) {
    struct Case {
        const char* name;
        float metropole, colony;
        float amount;  // from the metropole; negative: from the colony
    };
    const Case cases[] = {
        {"the metropole feeds the colony", 200, 40, 10},
        {"the colony feeds the metropole", 40, 200, -10},
        {"the giver keeps its 30 days", 160, 0, 10},
        {"30 days are not plenty", 150, 40, 0},
        {"10 days are not hunger", 200, 50, 0},
        {"both short", 40, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Colonies f;
        f.add(0, 0, 10, c.metropole);
        f.add(0, 40, 10, c.colony);
        f.settlements[0].economy.stocks[kFood] = c.metropole;
        f.settlements[1].economy.stocks[kFood] = c.colony;
        f.link(1, 0, ColonyCharter::Kin, 5);
        f.run(5);
        EXPECT_EQ(f.state.colonies[0].next_levy_day, 35u);
        EXPECT_FLOAT_EQ(f.food(0), c.metropole - c.amount);
        EXPECT_FLOAT_EQ(f.food(1), c.colony + c.amount);
        const auto aid = f.events(DiplomaticEventTag::MutualAidSent);
        ASSERT_EQ(aid.size(), c.amount != 0 ? 1u : 0u);
        EXPECT_FLOAT_EQ(f.state.colonies[0].loyalty, c.amount != 0 ? 0.52f : 0.5f);
        if (c.amount == 0) continue;
        const SettlementId giver{static_cast<std::uint16_t>(c.amount > 0 ? 0 : 1)};
        const SettlementId receiver{static_cast<std::uint16_t>(c.amount > 0 ? 1 : 0)};
        EXPECT_EQ(aid[0].actor_settlement, giver);
        EXPECT_EQ(aid[0].target_settlement, receiver);
        EXPECT_FLOAT_EQ(aid[0].kind.quantity, std::fabs(c.amount));
        const SettlementRelation& r = f.diplomacy.settlement_relations.at({receiver, giver});
        EXPECT_FLOAT_EQ(r.regard, 0.02f);
        EXPECT_FLOAT_EQ(r.cooperation, 0.02f);
    }
}

// The levy is 2 x citizens x the charter's rate x (0.6 + centralization);
// Crown and Vassal colonies also send a tenth of a unit of food per
// citizen, at most a quarter of their store, when they hold more than 2.5
// per citizen. The money leaves the colony's books and enters the
// metropole's.
TEST(ColonyLife, TheLevyAndTheGoodsLevyOfCrownAndVassalColonies) {
    struct Case {
        ColonyCharter charter;
        float colony_food;
        std::int64_t levy;
        float goods;
    };
    const Case cases[] = {
        {ColonyCharter::Crown, 100, 40, 2},     {ColonyCharter::Vassal, 100, 16, 2},
        {ColonyCharter::Province, 100, 22, 0},  {ColonyCharter::Company, 100, 30, 0},
        {ColonyCharter::Free, 100, 4, 0},       {ColonyCharter::Kin, 100, 0, 0},
        {ColonyCharter::Crown, 50, 40, 0},      {ColonyCharter::Vassal, 51, 16, 0.1f * 20},
        {ColonyCharter::Crown, 6, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} with {} food", charter_traits(c.charter).text, c.colony_food));
        Culture civ;
        civ.government.centralization = 0.4f;
        Colonies f(civ);
        f.add(0, 0, 10, 100, 500);
        f.add(0, 40, 10, c.colony_food, 1000);
        f.link(1, 0, c.charter, 5);
        const std::int64_t metropole_before = money_of(f.settlements[0]);
        const std::int64_t colony_before = money_of(f.settlements[1]);
        f.run(5);
        const auto paid = f.events(DiplomaticEventTag::ColonialLevyPaid);
        ASSERT_EQ(paid.size(), c.levy > 0 ? 1u : 0u);
        if (c.levy > 0) {
            EXPECT_EQ(paid[0].kind.amount, c.levy);
            EXPECT_FLOAT_EQ(paid[0].kind.goods, c.goods);
            EXPECT_EQ(paid[0].actor_settlement, SettlementId{1});
            EXPECT_EQ(paid[0].target_settlement, SettlementId{0});
        }
        EXPECT_FLOAT_EQ(f.food(1), c.colony_food - c.goods);
        EXPECT_FLOAT_EQ(f.food(0), 100 + c.goods);
        EXPECT_EQ(f.state.colonies[0].levies_sent_home, static_cast<std::uint64_t>(c.levy));
        EXPECT_EQ(money_of(f.settlements[1]), colony_before - c.levy);
        EXPECT_EQ(money_of(f.settlements[0]), metropole_before + c.levy);
        EXPECT_EQ(f.settlements[1].economy.money_flows.colony_levies_paid, c.levy);
        EXPECT_EQ(f.settlements[0].economy.money_flows.colony_levies_received, c.levy);
        EXPECT_EQ(money_of(f.settlements[1]) - colony_before, flow(f.settlements[1]));
        EXPECT_EQ(money_of(f.settlements[0]) - metropole_before, flow(f.settlements[0]));
    }
}

// A colony whose metropole has no citizen left answers to the living
// settlement of its civilisation with the lowest id, never to itself and
// never to another civilisation's; with none the link ends.
TEST(ColonyLife, ADeadMetropoleIsReplacedByTheLowestLivingSettlement) {
    struct Town { CivilisationId civilisation; std::size_t households; };
    struct Case {
        const char* name;
        std::vector<Town> towns;
        std::uint16_t colony, metropole;
        std::optional<std::uint16_t> after;  // none: the link is gone
    };
    const Case cases[] = {
        {"the lowest living of its civilisation", {{1, 5}, {0, 0}, {0, 5}, {0, 5}, {0, 5}}, 2, 1, 3},
        {"never the colony itself", {{0, 0}, {0, 5}, {0, 0}, {1, 5}, {0, 5}}, 1, 2, 4},
        {"a living metropole stays", {{0, 5}, {0, 5}, {0, 5}}, 2, 1, 1},
        {"no one left", {{0, 0}, {0, 5}, {1, 5}}, 1, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Colonies f(Culture{}, 2);
        for (std::size_t i = 0; i < c.towns.size(); ++i) {
            f.add(c.towns[i].civilisation, static_cast<std::int32_t>(10 * i), c.towns[i].households);
        }
        f.link(c.colony, c.metropole, ColonyCharter::Kin, 1000);
        f.run(7);
        if (!c.after) {
            EXPECT_TRUE(f.state.colonies.empty());
            continue;
        }
        ASSERT_EQ(f.state.colonies.size(), 1u);
        EXPECT_EQ(f.state.colonies[0].metropole, SettlementId{*c.after});
    }
}

// Every thirtieth day: the colony's ten values move toward its
// civilisation's by w = 0.02 x centralization x control, hierarchy and
// tradition fall with weak control, a foreign neighbour raises militarism,
// and the policies follow; loyalty and unrest then move by the charter,
// control, hierarchy, cultural distance, the levy burden, hunger and war.
TEST(ColonyLife, DriftLoyaltyAndUnrestEveryThirtyDays) {
    struct Case {
        const char* name;
        bool war, neighbour;
        std::size_t hungry;  // of the colony's 10 households
    };
    const Case cases[] = {
        {"at peace, fed, alone", false, false, 0},
        {"at war", true, false, 0},
        {"a foreign neighbour", false, true, 0},
        {"half the households hungry", false, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Culture civ;
        for (float* v : {&civ.values.hierarchy, &civ.values.collectivism, &civ.values.militarism, &civ.values.tradition,
                         &civ.values.openness, &civ.values.spirituality, &civ.values.expansionism,
                         &civ.values.nature_affinity, &civ.values.private_property, &civ.values.monumentalism}) {
            *v = 1.0f;
        }
        civ.government.centralization = 0.5f;  // local administration: reach 70 km, 2187.5 chunks
        Colonies f(civ, 2);
        f.add(0, 0, 10);
        Settlement& colony = f.add(0, 875, 10);  // control 1 - 875 / 2187.5 = 0.6
        const float control = 0.6f;
        for (std::size_t h = 0; h < c.hungry; ++h) colony.economy.hunger[HouseholdId{static_cast<std::uint16_t>(h)}] = 7.0f;
        if (c.neighbour) f.add(1, 875 + 100, 1);  // inside the colony's 20 km of claimed ground
        if (c.war) f.diplomacy.treaties[{0, 1}].at_war = 1;
        ColonyLink& link = f.link(1, 0, ColonyCharter::Province, 1000);
        link.loyalty = 0.3f;
        link.unrest = 0.1f;
        f.run(30);

        const Settlement& s = f.settlements[1];
        const float w = 0.02f * 0.5f * control;
        const float slack = 1.0f - control;
        const auto& v = s.culture.values;
        EXPECT_NEAR(v.collectivism, w, 1e-6);
        EXPECT_NEAR(v.monumentalism, w, 1e-6);
        EXPECT_NEAR(v.hierarchy, w - 0.004f * slack, 1e-6);
        EXPECT_NEAR(v.tradition, w - 0.8f * 0.004f * slack, 1e-6);
        EXPECT_NEAR(v.militarism, w + (c.neighbour ? 0.004f : 0.0f), 1e-6);
        EXPECT_EQ(s.colonisation, colonisation_policy(s.culture));
        EXPECT_EQ(s.culture.government, Culture{}.government);

        float distance = 0.0f;
        for (const float x : {v.hierarchy, v.collectivism, v.militarism, v.tradition, v.openness, v.spirituality,
                              v.expansionism, v.nature_affinity, v.private_property, v.monumentalism}) {
            distance += 1.0f - x;
        }
        distance /= 10.0f;
        const float hungry = static_cast<float>(c.hungry) / 10.0f;
        const float loyalty = 0.3f + 0.003f + 0.008f * control + 0.006f * v.hierarchy - 0.03f * distance -
                              0.008f * (0.6f + 0.5f) * 0.55f - 0.02f * hungry + (c.war ? 0.008f : 0.0f);
        const ColonyLink& after = f.state.colonies.at(0);
        EXPECT_NEAR(after.loyalty, loyalty, 1e-6);
        EXPECT_NEAR(after.unrest, 0.1f + 0.02f * hungry + 0.04f * (0.5f - loyalty) - 0.005f, 1e-6);
    }
}

// Between thirtieth days nothing drifts.
TEST(ColonyLife, NoDriftBetweenThirtiethDays) {
    Culture civ;
    civ.values.openness = 1.0f;
    civ.government.centralization = 0.5f;
    Colonies f(civ);
    f.add(0, 0, 10);
    f.add(0, 100, 10);
    f.link(1, 0, ColonyCharter::Province, 1000);
    const Culture before = f.settlements[1].culture;
    f.run(31);
    EXPECT_EQ(f.settlements[1].culture, before);
    EXPECT_EQ(f.state.colonies[0].loyalty, 0.5f);
}

}  // namespace
}  // namespace halvane
