// Sending settlers, on a scripted town of 400 people in 100 housed
// households on an all-land world: why they leave, whether the pressure is
// enough, how many go, who pays and how much, the provisions, the charter,
// where a claim leads, and two parties sent on one day.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "halvane/src/lib/colonization/colonisation.hpp"
#include "halvane/src/lib/colonization/pass.hpp"
#include "halvane/src/lib/settlement/summary.hpp"
#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

using pellmark::AdministrationKind;
using pellmark::Culture;

constexpr std::uint64_t kDay = 90;  // settlement 0's turn
constexpr std::uint64_t kFood = 0;

std::int64_t money_of(const Settlement& s) {
    std::int64_t sum = 0;
    for (const auto& [owner, balance] : s.economy.accounts.balances) sum += balance;
    return sum;
}

struct Town {
    std::size_t households = 100;
    std::size_t adults = 4;  // per household
    std::size_t childless = 0;  // households of children only, among them
    std::int64_t household_money = 10;
    std::int64_t government = 1000;
    float food = 100000.0f;
    Culture culture;
};

struct Dispatch {
    std::shared_ptr<const corvale::GeneratedWorld> world =
        testing::small_world(400, 400, [](std::uint32_t, std::uint32_t) { return true; });
    std::shared_ptr<const pellmark::DefinitionSet<pellmark::GoodDef>> goods =
        testing::goods_of({testing::good_def("food", pellmark::GoodCategory::Final, 2.0f)});
    std::shared_ptr<const pellmark::DefinitionSet<pellmark::BusinessKindDef>> kinds =
        testing::kinds_of({testing::residential_kind("house", 8)});
    ColonisationState state;
    std::vector<Settlement> settlements;
    std::vector<Civilisation> civilisations;
    DiplomacyState diplomacy;

    CivilisationId civilisation(const Culture& culture) {
        Civilisation c;
        c.id = "civ" + std::to_string(civilisations.size());
        c.name = "Civ " + std::to_string(civilisations.size());
        c.species = "human";
        c.culture = culture;
        c.civilisation_id = static_cast<CivilisationId>(civilisations.size());
        civilisations.push_back(c);
        return c.civilisation_id;
    }

    // Settlements without people up to id `id` - 1, then the town.
    Settlement& town(CivilisationId civ, std::int32_t x, std::int32_t y, const Town& t, std::uint16_t id = 0) {
        while (settlements.size() < id) {
            Settlement empty;
            empty.id = SettlementId{static_cast<std::uint16_t>(settlements.size())};
            empty.chunk = ChunkCoord{-190, -190};
            empty.civilisation = civ;
            settlements.push_back(empty);
        }
        Population p;
        for (std::size_t h = 0; h < t.households; ++h) {
            const HouseholdId hid = create_household(p);
            const bool children = h < t.childless;
            for (std::size_t k = 0; k < t.adults; ++k) {
                const auto age = static_cast<std::uint16_t>(children ? 100 + k : 8000 + 10 * h + k);
                (void)create_citizen_in_household(p, hid, age, k % 2);
            }
        }
        Settlement s = settlement_new(SettlementId{static_cast<std::uint16_t>(settlements.size())}, civ, x, y, 16,
                                      std::move(p), FoundingParameters{t.household_money, t.government, 0, t.culture});
        std::uint16_t next = 1000;
        for (const auto& [hid, h] : s.population.households) {
            Business house;
            house.id = BusinessId{next++};
            house.kind = 0;
            house.owner = government_owner(s.id);
            house.resident_household = hid;
            s.economy.businesses.emplace(house.id, house);
        }
        s.economy.stocks[kFood] = t.food;
        settlements.push_back(std::move(s));
        return settlements.back();
    }

    void run(std::uint64_t day = kDay) {
        run_colonization(state, day, settlements, civilisations, diplomacy, *world, *goods, *kinds, 11);
    }
    std::int64_t government(std::size_t i) const {
        return balance_of(settlements[i].economy.accounts, government_owner(settlements[i].id));
    }
};

// One town of civilisation 0 (with the town's culture) dispatching alone.
struct Single : Dispatch {
    explicit Single(const Town& t = {}) {
        civilisation(t.culture);
        town(0, 0, 0, t);
    }
};

// The candidates in order Ambition, Overcrowding, Resources, Claim, Mission,
// Dissent; the highest score wins and an equal score goes to the later one.
// A housed, fed town of 400 always scores 0.4 for Overcrowding.
TEST(Dispatch, TheStrongestMotiveWinsAndTiesGoToTheLater) {
    // The expansionism whose Ambition score equals Overcrowding's 0.4.
    float level = 0.6666f;
    while (0.6f * level < 0.8f * 0.5f) level = std::nextafter(level, 1.0f);
    ASSERT_EQ(0.6f * level, 0.8f * 0.5f);

    struct Case {
        const char* name;
        float expansionism, militarism, spirituality, shortage;
        std::int64_t household_money;
        bool threatened;  // a foreign town it fears, with grievances
        ExpeditionMotive motive;
    };
    const Case cases[] = {
        {"nothing but numbers", 0, 0, 0, 0, 10, false, ExpeditionMotive::Overcrowding},
        {"ambition above crowding", 1.0f, 0, 0, 0, 10, false, ExpeditionMotive::Ambition},
        {"ambition equal to crowding loses", level, 0, 0, 0, 10, false, ExpeditionMotive::Overcrowding},
        {"a shortage equal to crowding wins", 0, 0, 0, 0.8f, 10, false, ExpeditionMotive::Resources},
        {"a full shortage", 0, 0, 0, 1.0f, 10, false, ExpeditionMotive::Resources},
        {"a full claim ties crowding and wins", 0, 1.0f, 0, 0, 10, true, ExpeditionMotive::Claim},
        {"mission never reaches crowding", 0, 0, 1.0f, 0, 10, false, ExpeditionMotive::Overcrowding},
        {"poverty", 0, 0, 0, 0, 0, false, ExpeditionMotive::Dissent},
        {"poverty ties a full shortage and wins", 0, 0, 0, 1.0f, 0, false, ExpeditionMotive::Dissent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Town t;
        t.culture.values.expansionism = c.expansionism;
        t.culture.values.militarism = c.militarism;
        t.culture.values.spirituality = c.spirituality;
        t.culture.values.monumentalism = c.spirituality;
        t.household_money = c.household_money;
        Dispatch d;
        d.civilisation(t.culture);
        Settlement& s = d.town(0, 0, 0, t);
        if (c.shortage > 0) s.economy.shortages[kFood] = c.shortage;
        if (c.threatened) {
            Culture open;
            open.values.openness = 1.0f;  // a small claim of its own
            d.civilisation(open);
            Town rival;
            rival.households = 2;
            d.town(1, 120, 0, rival);
            SettlementRelation& r = d.diplomacy.settlement_relations[{SettlementId{0}, SettlementId{1}}];
            r.threat = 0.5f;
            r.grievance = 0.5f;
        }
        d.run();
        ASSERT_EQ(d.state.expeditions.size(), 1u);
        EXPECT_EQ(d.state.expeditions[0].motive, c.motive);
        ASSERT_EQ(d.diplomacy.recent_events.size(), 1u);
        EXPECT_EQ(d.diplomacy.recent_events[0].kind.motive, motive_traits(c.motive).text);
    }
}

// Pressure is the sum of the scores less 0.35 x tradition and 0.25 x
// nature affinity; below 0.3 nobody leaves and nothing is touched. Here the
// scores sum to 0.4.
TEST(Dispatch, PressureBelowThreeTenthsSendsNobody) {
    struct Case { float tradition, nature; bool sent; };
    for (const Case c : {Case{0.2714f, 0, true}, Case{0.2858f, 0, false}, Case{0, 0.38f, true}, Case{0, 0.42f, false},
                         Case{1.0f, 0, false}}) {
        SCOPED_TRACE(fmt::format("tradition {} nature {}", c.tradition, c.nature));
        Town t;
        t.culture.values.tradition = c.tradition;
        t.culture.values.nature_affinity = c.nature;
        Single d(t);
        const Settlement before = d.settlements[0];
        d.run();
        EXPECT_EQ(d.state.expeditions.size(), c.sent ? 1u : 0u);
        if (!c.sent) {
            EXPECT_EQ(d.settlements[0].economy, before.economy);
            EXPECT_EQ(d.settlements[0].population, before.population);
            EXPECT_TRUE(d.state.last_dispatch_day.empty());
        }
    }
}

// n = round(households x party share), at least 5, at most 14 and the
// emigrable households; fewer than 5 emigrable households send nobody.
TEST(Dispatch, PartySize) {
    struct Case {
        const char* name;
        std::size_t households, adults, childless;
        float collectivism;
        std::size_t sent;  // 0: no party
    };
    const Case cases[] = {
        {"8 of 100", 100, 4, 0, 0.0f, 8},
        {"12 of 100 at collectivism one half", 100, 4, 0, 0.5f, 12},
        {"at most 14", 100, 4, 0, 1.0f, 14},
        {"at least 5", 40, 10, 0, 0.0f, 5},
        {"no more than the households with an adult", 100, 4, 94, 0.0f, 6},
        {"fewer than 5 with an adult", 100, 4, 96, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Town t;
        t.households = c.households;
        t.adults = c.adults;
        t.childless = c.childless;
        t.culture.values.collectivism = c.collectivism;
        Single d(t);
        const std::int64_t government = d.government(0);
        d.run();
        if (c.sent == 0) {
            EXPECT_TRUE(d.state.expeditions.empty());
            EXPECT_EQ(d.government(0), government);
            EXPECT_EQ(d.settlements[0].economy.stocks.at(kFood), t.food);
            continue;
        }
        ASSERT_EQ(d.state.expeditions.size(), 1u);
        EXPECT_EQ(d.state.expeditions[0].households.size(), c.sent);
        EXPECT_EQ(d.settlements[0].population.households.size(), c.households - c.sent);
    }
}

// At centralization 0.6 or more the civilisation's capital pays the
// government's part; below it the origin does.
TEST(Dispatch, TheCapitalPaysAtCentralizationSixTenths) {
    for (const float centralization : {0.59f, 0.6f}) {
        SCOPED_TRACE(centralization);
        Dispatch d;
        Culture civ;
        civ.government.centralization = centralization;
        d.civilisation(civ);
        Town capital;
        capital.households = 10;
        capital.government = 5000;
        d.town(0, -150, -150, capital);
        Town origin;  // communal property: 200 asked
        d.town(0, 0, 0, origin);
        const std::int64_t capital_money = money_of(d.settlements[0]);
        const std::int64_t origin_government = d.government(1);
        d.run(83);  // settlement 1's turn
        ASSERT_EQ(d.state.expeditions.size(), 1u);
        const bool capital_pays = centralization >= 0.6f;
        EXPECT_EQ(d.government(0), capital_pays ? 4800 : 5000);
        EXPECT_EQ(d.government(1), capital_pays ? origin_government : origin_government - 200);
        // The money that left is in each town's flows.
        EXPECT_EQ(money_of(d.settlements[0]) - capital_money,
                  d.settlements[0].economy.money_flows.created() - d.settlements[0].economy.money_flows.destroyed());
        EXPECT_EQ(d.settlements[0].economy.money_flows.settlers_departed, capital_pays ? 200 : 0);
    }
}

// The government gives what it has up to the amount its property regime
// asks; short of 60% of it, the money goes back and nobody leaves.
TEST(Dispatch, SixtyPercentOfTheTreasuryOrNothing) {
    struct Case {
        const char* name;
        float private_property, centralization;  // the town's regime
        std::int64_t government;
        std::int64_t given;  // -1: no party
    };
    const Case cases[] = {
        {"communal asks 200, has 120", 0, 0, 120, 120},
        {"communal asks 200, has 119", 0, 0, 119, -1},
        {"communal asks 200, has 5000", 0, 0, 5000, 200},
        {"private asks 100, has 60", 1.0f, 0, 60, 60},
        {"private asks 100, has 59", 1.0f, 0, 59, -1},
        {"state asks 400, has 240", 0, 0.58f, 240, 240},
        {"state asks 400, has 239", 0, 0.58f, 239, -1},
        {"nothing at all", 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Town t;
        t.culture.values.private_property = c.private_property;
        t.culture.government.centralization = c.centralization;
        t.government = c.government;
        t.food = 1.0e6f;
        Single d(t);
        const Settlement before = d.settlements[0];
        d.run();
        if (c.given < 0) {
            EXPECT_TRUE(d.state.expeditions.empty());
            EXPECT_EQ(d.settlements[0].economy.accounts, before.economy.accounts);
            EXPECT_EQ(d.settlements[0].economy.stocks, before.economy.stocks);
            EXPECT_EQ(d.settlements[0].economy.money_flows, before.economy.money_flows);
            continue;
        }
        ASSERT_EQ(d.state.expeditions.size(), 1u);
        EXPECT_EQ(d.government(0), c.government - c.given);
        const std::size_t givers = c.private_property > 0 ? 8 : c.centralization > 0 ? 0 : 4;
        EXPECT_EQ(d.state.expeditions[0].treasury, c.given + 10 * static_cast<std::int64_t>(givers));
    }
}

// The richest household accounts give up to 60 each, equal balances in
// household id order: 8 under private property, 4 communal, none under
// state ownership. Ambition sends the youngest, so the givers stay.
TEST(Dispatch, TheRichestHouseholdsGiveUpToSixty) {
    struct Case { float private_property, centralization; std::vector<std::int64_t> after; std::int64_t gifts; };
    // Balances of households 90..99 before: 100, 70, 50, 50, 50, 50, 50, 50, 50, 2.
    const std::vector<std::int64_t> rich = {100, 70, 50, 50, 50, 50, 50, 50, 50, 2};
    const Case cases[] = {
        {1.0f, 0, {40, 10, 0, 0, 0, 0, 0, 0, 50, 2}, 60 + 60 + 6 * 50},
        {0, 0, {40, 10, 0, 0, 50, 50, 50, 50, 50, 2}, 60 + 60 + 2 * 50},
        {0, 0.58f, rich, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gifts);
        Town t;
        t.culture.values.expansionism = 1.0f;
        t.culture.values.private_property = c.private_property;
        t.culture.government.centralization = c.centralization;
        t.household_money = 1;
        t.government = 5000;
        Single d(t);
        Settlement& s = d.settlements[0];
        for (std::uint16_t i = 0; i < rich.size(); ++i) {
            s.economy.accounts.balances[household_owner(HouseholdId{static_cast<std::uint16_t>(90 + i)})] = rich[i];
        }
        const std::int64_t before = money_of(s);
        d.run();
        ASSERT_EQ(d.state.expeditions.size(), 1u);
        const Expedition& e = d.state.expeditions[0];
        EXPECT_EQ(e.motive, ExpeditionMotive::Ambition);
        const std::int64_t asked = c.private_property > 0 ? 100 : c.centralization > 0 ? 400 : 200;
        EXPECT_EQ(e.treasury, asked + c.gifts);
        for (std::uint16_t i = 0; i < rich.size(); ++i) {
            EXPECT_EQ(balance_of(s.economy.accounts, household_owner(HouseholdId{static_cast<std::uint16_t>(90 + i)})),
                      c.after[i])
                << 90 + i;
        }
        // The treasury and the leavers' money left the town, on its books.
        EXPECT_EQ(s.economy.money_flows.settlers_departed, e.treasury + e.funds);
        EXPECT_EQ(money_of(s) - before, s.economy.money_flows.created() - s.economy.money_flows.destroyed());
    }
}

// Provisions for q people: 0.4 x (1.25 x travel days + 60) each. The store
// gives what it has; with nobody hungry the government buys the rest at the
// food price as far as it can pay; a store and purchase short of 60% of the
// need keep the party at home.
TEST(Dispatch, ProvisionsFromTheStoreAndBoughtForTheRest) {
    // 400 people in 100 households send 8 households: q = 32; one day of road.
    const float need = 32.0f * 0.4f * (1.25f * 1.0f + 60.0f);
    struct Case {
        const char* name;
        float stock;
        std::int64_t government;  // 200 of it go to the treasury
        bool hungry;
        bool sent;
        float store_after, provisions;
        std::int64_t government_after;
    };
    const Case cases[] = {
        {"the store has enough", 1000, 1000, false, true, 1000 - need, need, 800},
        {"the rest is bought", 700, 1000, false, true, 0, need, 800 - static_cast<std::int64_t>(std::ceil(2.0f * (need - 700)))},
        {"bought as far as money goes", 700, 300, false, true, 0, 700 + 100 * (need - 700) / std::ceil(2.0f * (need - 700)), 0},
        {"hungry towns buy nothing", 700, 1000, true, true, 0, 700, 800},
        {"short of 60% without buying", 400, 1000, true, false, 400, 0, 1000},
        {"short of 60% but affordable", 400, 1000, false, true, 0, need, 800 - static_cast<std::int64_t>(std::ceil(2.0f * (need - 400)))},
        {"short of 60% and unaffordable", 400, 250, false, false, 400, 0, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Town t;
        t.food = c.stock;
        t.government = c.government;
        Single d(t);
        Settlement& s = d.settlements[0];
        if (c.hungry) s.economy.hunger[HouseholdId{0}] = 7.0f;  // also raises the crowding score
        const std::int64_t before = money_of(s);
        d.run();
        ASSERT_EQ(d.state.expeditions.size(), c.sent ? 1u : 0u);
        EXPECT_FLOAT_EQ(s.economy.stocks.at(kFood), c.store_after);
        EXPECT_EQ(d.government(0), c.government_after);
        if (!c.sent) continue;
        EXPECT_FLOAT_EQ(d.state.expeditions[0].provisions, c.provisions);
        const MoneyFlows& f = s.economy.money_flows;
        EXPECT_EQ(f.expedition_provisions, c.government - 200 - c.government_after);
        EXPECT_EQ(money_of(s) - before, f.created() - f.destroyed());
    }
}

// A town that cannot provision even a day's road sends nobody, and the
// draws its site search would have taken are gone all the same: the town
// whose turn follows on the same day goes where it goes after a town that
// searched and then could not raise its treasury.
TEST(Dispatch, ATownShortOfProvisionsTakesItsSearchDrawsAllTheSame) {
    std::vector<Expedition> after;
    for (const bool provisioned : {true, false}) {
        SCOPED_TRACE(provisioned ? "short of treasury" : "short of provisions");
        Dispatch d;
        Town poor;
        poor.government = 50;  // below 60% of the 100 asked, and far below the food it would buy
        poor.food = provisioned ? 1.0e6f : 0.0f;
        d.civilisation(poor.culture);
        d.town(0, -60, 0, poor);
        d.town(0, -50, 0, Town{}, 90);
        d.run();
        ASSERT_EQ(d.state.expeditions.size(), 1u);
        EXPECT_EQ(d.state.expeditions[0].origin, SettlementId{90});
        EXPECT_EQ(d.government(0), 50);
        EXPECT_FLOAT_EQ(d.settlements[0].economy.stocks.at(kFood), poor.food);
        after.push_back(d.state.expeditions[0]);
    }
    EXPECT_EQ(after[0], after[1]);
}

// The charter follows the civilisation's administration and culture; the
// log line and the shown text use the charter's words.
TEST(Dispatch, CharterTable) {
    struct Case {
        AdministrationKind administration;
        float centralization, private_property, openness, collectivism;
        ColonyCharter charter;
    };
    using enum AdministrationKind;
    const Case cases[] = {
        {Local, 0, 0.6f, 0.5f, 0, ColonyCharter::Company},
        {Local, 0, 0.6f, 0.49f, 0.6f, ColonyCharter::Kin},
        {Local, 0, 0.59f, 0.5f, 0.6f, ColonyCharter::Kin},
        {Local, 0.54f, 0, 0, 0.59f, ColonyCharter::Free},
        {Local, 0.55f, 0, 0, 0, ColonyCharter::Province},
        {Feudal, 0, 0.6f, 0.5f, 0.6f, ColonyCharter::Vassal},
        {Provincial, 0.79f, 0, 0, 0, ColonyCharter::Province},
        {Provincial, 0.8f, 0, 0, 0, ColonyCharter::Crown},
        {Centralized, 0, 0.6f, 0.5f, 0, ColonyCharter::Crown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(charter_traits(c.charter).text);
        Culture civ;
        civ.government.administration = c.administration;
        civ.government.centralization = c.centralization;
        civ.values.private_property = c.private_property;
        civ.values.openness = c.openness;
        civ.values.collectivism = c.collectivism;
        Dispatch d;
        d.civilisation(civ);
        Town t;  // the town's own culture does not choose the charter
        t.government = 5000;
        d.town(0, 0, 0, t);
        platform::log::Capture capture;
        d.run();
        ASSERT_EQ(d.state.expeditions.size(), 1u);
        EXPECT_EQ(d.state.expeditions[0].charter, c.charter);
        const auto logged = capture.with_message("settlers dispatched");
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].field("charter")->text(), charter_traits(c.charter).text);
    }
    EXPECT_EQ(charter_traits(ColonyCharter::Crown).text, "crown colony");
    EXPECT_EQ(charter_traits(ColonyCharter::Vassal).text, "vassal holding");
}

// A foreign town's claimed ground covers the whole search area: other
// motives find no site, a claim ignores it and heads for its rival, within
// 0.6 radians of the line toward it.
TEST(Dispatch, AClaimIgnoresForeignClaimsAndHeadsForItsRival) {
    for (const bool claim : {true, false}) {
        SCOPED_TRACE(claim);
        Dispatch d;
        Town t;
        t.culture.values.militarism = 1.0f;
        d.civilisation(t.culture);
        d.civilisation(Culture{});  // claims 20 km: 625 chunks
        d.town(0, -100, 0, t);
        Town rival;
        rival.households = 2;
        d.town(1, 150, 0, rival);
        if (claim) {
            SettlementRelation& r = d.diplomacy.settlement_relations[{SettlementId{0}, SettlementId{1}}];
            r.threat = 0.6f;
            r.grievance = 0.6f;
        }
        d.run();
        if (!claim) {
            EXPECT_TRUE(d.state.expeditions.empty());
            continue;
        }
        ASSERT_EQ(d.state.expeditions.size(), 1u);
        const Expedition& e = d.state.expeditions[0];
        EXPECT_EQ(e.motive, ExpeditionMotive::Claim);
        const double angle = std::atan2(double(e.target_chunk_y), double(e.target_chunk_x + 100));
        EXPECT_LE(std::fabs(angle), 0.6 + 0.02) << e.target_chunk_x << "," << e.target_chunk_y;
    }
}

// Settlements 0 and 90 take their turn on the same day, side by side: the
// second party's target keeps the spacing from the first party's.
TEST(Dispatch, TwoPartiesOfOneDayKeepTheirSpacing) {
    Dispatch d;
    Town t;
    d.civilisation(t.culture);
    d.town(0, -60, 0, t);
    d.town(0, -50, 0, t, 90);
    d.run();
    ASSERT_EQ(d.state.expeditions.size(), 2u);
    const Expedition& a = d.state.expeditions[0];
    const Expedition& b = d.state.expeditions[1];
    EXPECT_EQ(a.origin, SettlementId{0});
    EXPECT_EQ(b.origin, SettlementId{90});
    const float spacing = std::min(kChunksPerKm * d.settlements[90].colonisation.colony_spacing_km,
                                   std::min(kChunksPerKm * d.settlements[90].colonisation.colonizing_range_km, 200.0f) / 3.0f);
    const double dx = a.target_chunk_x - b.target_chunk_x;
    const double dy = a.target_chunk_y - b.target_chunk_y;
    EXPECT_GE(dx * dx + dy * dy, double(spacing) * double(spacing));
    EXPECT_EQ(d.state.last_dispatch_day, (std::map<SettlementId, std::uint64_t>{{SettlementId{0}, kDay}, {SettlementId{90}, kDay}}));
}

// The trial sites are tested on the pool: on patchy ground, where most
// trials are refused, two parties of one day go to the same sites on 1, 2
// and 8 threads.
TEST(Dispatch, PatchyGroundGivesTheSameSitesOnOneTwoAndEightThreads) {
    std::vector<std::vector<Expedition>> runs;
    for (const int threads : {1, 2, 8}) {
        Dispatch d;
        d.world = testing::small_world(400, 400, [](std::uint32_t x, std::uint32_t y) { return (x / 9 + y / 13) % 3 != 0; });
        Town t;
        d.civilisation(t.culture);
        d.town(0, -60, 0, t);
        d.town(0, -50, 0, t, 90);
        platform::with_threads(threads, [&] { d.run(); });
        runs.push_back(d.state.expeditions);
    }
    ASSERT_EQ(runs[0].size(), 2u);
    EXPECT_NE(runs[0][0].target_chunk_x, runs[0][1].target_chunk_x);
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
}

}  // namespace
// A turn's view of its town against the full summary: households housed
// by one, two or no residences (capacities summed at 16 bits), balances
// missing, negative, poor and rich in no order, hunger on both sides of 7.
TEST(TurnView, ReadsWhatTheSummaryReads) {
    const auto kinds = testing::kinds_of({testing::residential_kind("house", 3), testing::residential_kind("hall", 32768)});
    const auto goods = testing::goods_of({testing::good_def("food", pellmark::GoodCategory::Final, 2.0f)});
    const std::int64_t balances[] = {50, -7, 2, 3, 900, 0, 12, -40};
    for (std::size_t households : {0u, 1u, 2u, 7u, 8u}) {
        Settlement s;
        for (std::size_t h = 0; h < households; ++h) {
            const HouseholdId id = create_household(s.population);
            for (std::size_t k = 0; k <= h % 4; ++k) (void)create_citizen_in_household(s.population, id, 9000, 0);
            if (h % 3 != 1) s.economy.accounts.balances[household_owner(id)] = balances[h];
            if (h % 2 == 0) s.economy.hunger.emplace(id, h == 0 ? 7.0f : 6.9f);
            const auto home = [&](std::uint64_t kind) {
                const BusinessId b = *create_business(s.economy, kind, government_owner(s.id), {}, 0.0f);
                s.economy.businesses.at(b).resident_household = id;
            };
            if (h % 3 == 0) home(0);
            if (h == 3) home(0);
            if (h == 5) home(1), home(1);
        }
        (void)create_business(s.economy, 1, government_owner(s.id), {}, 0.0f);
        const SettlementSummary full = summarize_settlement(s, 5, *goods, *kinds);
        const colonisation_detail::TurnView view = colonisation_detail::turn_view(s, *kinds);
        EXPECT_EQ(view.population, full.population) << households;
        EXPECT_EQ(view.households, full.households) << households;
        EXPECT_EQ(view.people_unhoused, full.people_unhoused) << households;
        EXPECT_EQ(view.hungry_households, full.hungry_households) << households;
        EXPECT_EQ(view.poor_households, full.poor_households) << households;
        const auto& b = full.household_balances;
        ASSERT_EQ(view.top_and_middle.has_value(), !b.empty()) << households;
        if (!b.empty()) {
            EXPECT_EQ(view.top_and_middle->first, b.back()) << households;
            EXPECT_EQ(view.top_and_middle->second, b[b.size() / 2]) << households;
        }
    }
}

}  // namespace halvane
