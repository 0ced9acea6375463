// The colonisation pass on small scripted fixtures: break-away names and ids,
// levy days, abandonment on the road and the founding of a colony.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "halvane/src/lib/colonization/colonisation.hpp"
#include "halvane/src/lib/colonization/pass.hpp"
#include "halvane/src/lib/diplomacy/relations.hpp"
#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/population_invariants.hpp"
#include "platform/log.hpp"

namespace halvane {
namespace {

using pellmark::Culture;

// Members are 8000, 8001 and so on days old and alternate between man and woman, so people(10, 2)
// is ten households of one man and one woman, 20 citizens.
Population people(std::size_t households, std::size_t per_household) {
    Population p;
    for (std::size_t h = 0; h < households; ++h) {
        const HouseholdId id = create_household(p);
        for (std::size_t k = 0; k < per_household; ++k) {
            (void)create_citizen_in_household(p, id, static_cast<std::uint16_t>(8000 + k), k % 2);
        }
    }
    return p;
}

// The numeric id must equal the position the civilisation will take in the vector, because
// find_civilisation uses the id as an index.
Civilisation civilisation(std::string id, std::string name, Culture culture, CivilisationId numeric) {
    Civilisation c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.species = "human";
    c.culture = culture;
    c.civilisation_id = numeric;
    return c;
}

// Holds everything a pass reads or changes, so a test sets up towns and links, calls run for the
// days it needs and then inspects the same members. Civilisations have to be added before the
// towns that belong to them.
struct Fixture {
    std::shared_ptr<const corvale::GeneratedWorld> world =
        testing::small_world(64, 64, [](std::uint32_t, std::uint32_t) { return true; });
    // With no goods defined, food has no position, so these tests see no food aid and no goods
    // levy; colonies_test.cpp defines food for those.
    std::shared_ptr<const pellmark::DefinitionSet<pellmark::GoodDef>> goods = testing::no_goods();
    std::shared_ptr<const pellmark::DefinitionSet<pellmark::BusinessKindDef>> kinds = testing::kinds_of({});
    ColonisationState state;
    std::vector<Settlement> settlements;
    std::vector<Civilisation> civilisations;
    DiplomacyState diplomacy;

    // The new town's id is its position in the vector, and its culture is copied from its
    // civilisation; at() throws if that civilisation has not been added. The returned reference
    // lasts only until the vector grows, which another add or a founding during run can cause.
    Settlement& add(CivilisationId civ, std::int32_t x, std::int32_t y, Population p, std::int64_t government) {
        const SettlementId id{static_cast<std::uint16_t>(settlements.size())};
        settlements.push_back(settlement_new(id, civ, x, y, 16, std::move(p),
                                             FoundingParameters{0, government, 0, civilisations.at(civ).culture}));
        return settlements.back();
    }
    void run(std::uint64_t day) {
        run_colonization(state, day, settlements, civilisations, diplomacy, *world, *goods, *kinds, 7);
    }
    // Returns copies in the order of recent_events, so a test can check both the number of events
    // of one kind and their sequence.
    std::vector<DiplomaticEvent> events(DiplomaticEventTag tag) const {
        std::vector<DiplomaticEvent> out;
        std::ranges::copy_if(diplomacy.recent_events, std::back_inserter(out),
                             [&](const DiplomaticEvent& e) { return e.kind.tag == tag; });
        return out;
    }
};

Culture culture_of(float openness, float militarism) {
    Culture c;
    c.values.openness = openness;
    c.values.militarism = militarism;
    return c;
}

// A link ready to break away: low loyalty, high unrest and founded_day left at 0. The distant levy
// day keeps levies out of the way. Tests that want the colony to stay, or to pay, override single
// fields.
ColonyLink restless_link(SettlementId colony, SettlementId metropole) {
    ColonyLink link;
    link.colony = colony;
    link.metropole = metropole;
    link.loyalty = 0.1f;
    link.unrest = 0.5f;
    link.charter = ColonyCharter::Kin;
    link.next_levy_day = 100000;
    return link;
}

// Day 1200 is a multiple of 30, so the independence step runs, and the colony founded on day 0
// with 24 citizens leaves. The parent's culture decides whether it is let go or has to declare
// itself free, and the colony's direction from the metropole goes into the name.
TEST(Colonisation, BreakAwayNamesIdsAndConsequences) {
    struct Case {
        float openness, militarism;
        // Offset of the colony from the metropole at (0, 0), in chunks. Negative y is north, so
        // (0, -200) gives North and (-150, 150) gives Southwest.
        std::int32_t dx, dy;
        std::vector<std::string> existing;
        std::string name;
        DiplomaticEventTag tag;
        bool war;
    };
    // Openness 0.7 gives a granted independence and a Commonwealth, openness 0.3 a declared one
    // and a Free name. Of the two declared cases only militarism 0.5 brings war; 0.3 does not. The
    // last case repeats the first with its name already taken, which puts Second in front.
    const std::vector<Case> cases = {
        {0.7f, 0.2f, 200, 0, {}, "East Commonwealth of the Ardic", DiplomaticEventTag::IndependenceGranted, false},
        {0.3f, 0.5f, 0, -200, {}, "Free North of the Ardic", DiplomaticEventTag::IndependenceDeclared, true},
        {0.3f, 0.3f, -150, 150, {}, "Free Southwest of the Ardic", DiplomaticEventTag::IndependenceDeclared, false},
        {0.7f, 0.2f, 200, 0, {"East Commonwealth of the Ardic"}, "Second East Commonwealth of the Ardic",
         DiplomaticEventTag::IndependenceGranted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.civilisations.push_back(civilisation("ardic", "Ardic", culture_of(c.openness, c.militarism), 0));
        for (const std::string& n : c.existing) {
            // Ids follow positions, so in the last case the existing civilisation takes id 1 and
            // the newcomer gets 2.
            f.civilisations.push_back(
                civilisation(n, n, Culture{}, static_cast<CivilisationId>(f.civilisations.size())));
        }
        f.add(0, 0, 0, people(10, 2), 100);
        f.add(0, c.dx, c.dy, people(12, 2), 100);
        f.state.colonies.push_back(restless_link(SettlementId{1}, SettlementId{0}));
        // Capturing has to start before run, or the log lines checked below would be missed.
        platform::log::Capture capture;
        f.run(1200);

        ASSERT_TRUE(f.state.colonies.empty());
        const Civilisation& fresh = f.civilisations.back();
        // The suffix stays 1 in the last case too, where the newcomer's numeric id is 2.
        EXPECT_EQ(fresh.id, "ardic_free_1");
        EXPECT_EQ(fresh.name, c.name);
        EXPECT_EQ(fresh.parent_civilisation, std::optional<CivilisationId>{0});
        EXPECT_EQ(f.settlements[1].civilisation, fresh.civilisation_id);
        EXPECT_EQ(f.state.independences,
                  (std::vector<IndependenceRecord>{{1200, SettlementId{1}, fresh.civilisation_id}}));
        const auto events = f.events(c.tag);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].actor_civilisation, fresh.civilisation_id);
        EXPECT_EQ(events[0].target_civilisation, 0);
        const auto logged = capture.with_message("colony broke away");
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].field("civilisation")->text(), c.name);
        // 1200 days since the founding on day 0 are logged as whole years, rounded down to 3.
        EXPECT_EQ(logged[0].field("years")->text(), "3");
        // War is looked for as a pending action of the old metropole against the colony, not as a
        // state of war already in force.
        const bool war = std::ranges::any_of(f.diplomacy.pending_actions, [](const PendingAction& p) {
            return p.action.tag == DiplomaticActionTag::DeclareWar && p.actor == SettlementId{0} &&
                   p.target == SettlementId{1};
        });
        EXPECT_EQ(war, c.war);
    }
}

// A break-away seeds the newcomer's pairs and its parent's new opinion and
// leaves the map as seeding every pair anew would, history kept.
TEST(Colonisation, BreakAwaySeedsRelationsAsSeedingEveryPairDoes) {
    Fixture f;
    f.civilisations.push_back(civilisation("ardic", "Ardic", culture_of(0.7f, 0.2f), 0));
    f.civilisations.push_back(civilisation("brenn", "Brenn", Culture{}, 1));
    f.civilisations.push_back(civilisation("corl", "Corl", Culture{}, 2));
    // Opinions are keyed by text id and need not be mutual: ardic holds -0.6 of corl while corl
    // holds 0.9 of ardic.
    f.civilisations[0].natural_relations = {{"brenn", 0.4f}, {"corl", -0.6f}};
    f.civilisations[2].natural_relations = {{"ardic", 0.9f}};
    seed_relations(f.diplomacy, f.civilisations);
    // Set after the first seeding, so the check on pair (2, 0) would fail if the break-away reset
    // history to zero.
    f.diplomacy.relations.at({2, 0}).historical = -0.3f;
    f.add(0, 0, 0, people(10, 2), 100);
    f.add(0, 200, 0, people(12, 2), 100);
    f.state.colonies.push_back(restless_link(SettlementId{1}, SettlementId{0}));
    f.run(1200);

    ASSERT_EQ(f.civilisations.size(), 4u);
    // Seeding all pairs on a copy must change nothing. A pair that the break-away forgot or seeded
    // differently would make the two maps unequal.
    DiplomacyState every_pair = f.diplomacy;
    seed_relations(every_pair, f.civilisations);
    EXPECT_EQ(f.diplomacy.relations, every_pair.relations);
    // Four civilisations with a directed opinion of each of the other three make 4 x 3 = 12
    // entries.
    EXPECT_EQ(f.diplomacy.relations.size(), 12u);
    // The newcomer, id 3, thinks 0.25 of its parent, while the parent thinks only 0.15 of the
    // newcomer.
    EXPECT_EQ(f.diplomacy.relations.at({3, 0}), (CivRelation{0.25f, 0, 0}));
    EXPECT_EQ(f.diplomacy.relations.at({0, 3}), (CivRelation{0.15f, 0, 0}));
    EXPECT_EQ(f.diplomacy.relations.at({3, 2}), (CivRelation{-0.6f, 0, 0}));  // the parent's opinion, inherited
    EXPECT_EQ(f.diplomacy.relations.at({2, 0}), (CivRelation{0.9f, -0.3f, 0}));
}

TEST(Colonisation, YoungSmallOrLoyalColoniesStay) {
    struct Case {
        std::uint64_t founded;
        std::size_t households;
        float loyalty;
    };
    // Each case spoils one condition of an otherwise ready break-away: a colony 1000 days old
    // instead of 1200, one with 18 citizens instead of 24, and one with loyalty 0.5 instead of
    // 0.1.
    for (const Case& c : {Case{200, 12, 0.1f}, Case{0, 9, 0.1f}, Case{0, 12, 0.5f}}) {
        Fixture f;
        f.civilisations.push_back(civilisation("ardic", "Ardic", culture_of(0.7f, 0.2f), 0));
        f.add(0, 0, 0, people(10, 2), 100);
        f.add(0, 200, 0, people(c.households, 2), 100);
        ColonyLink link = restless_link(SettlementId{1}, SettlementId{0});
        link.founded_day = c.founded;
        link.loyalty = c.loyalty;
        f.state.colonies.push_back(link);
        f.run(1200);
        EXPECT_EQ(f.state.colonies.size(), 1u);
        EXPECT_TRUE(f.state.independences.empty());
    }
}

// Settlements 1 and 2 lie 60 chunks apart and are both ready to leave. The one with the later link
// leads and gets the only independence record; the earlier one joins its new civilisation with a
// JoinedRebellion event, and both links end.
TEST(Colonisation, AnEarlierCandidateNearbyJoinsTheRebellion) {
    Fixture f;
    f.civilisations.push_back(civilisation("ardic", "Ardic", culture_of(0.7f, 0.2f), 0));
    f.add(0, 0, 0, people(10, 2), 100);
    f.add(0, 200, 0, people(12, 2), 100);
    f.add(0, 260, 0, people(12, 2), 100);
    f.state.colonies.push_back(restless_link(SettlementId{1}, SettlementId{0}));
    f.state.colonies.push_back(restless_link(SettlementId{2}, SettlementId{0}));
    f.run(1200);
    ASSERT_EQ(f.state.independences.size(), 1u);
    EXPECT_EQ(f.state.independences[0].settlement, SettlementId{2});
    EXPECT_EQ(f.settlements[1].civilisation, f.settlements[2].civilisation);
    EXPECT_EQ(f.events(DiplomaticEventTag::JoinedRebellion).size(), 1u);
    EXPECT_TRUE(f.state.colonies.empty());
}

TEST(Colonisation, LeviesFallDueEveryThirtyDaysAfterFounding) {
    Fixture f;
    Culture crown;
    crown.government.centralization = 0.4f;
    f.civilisations.push_back(civilisation("ardic", "Ardic", crown, 0));
    f.add(0, 0, 0, people(10, 2), 100);
    f.add(0, 200, 0, people(10, 2), 1000);
    ColonyLink link = restless_link(SettlementId{1}, SettlementId{0});
    // High loyalty keeps the colony bound on days 30, 60 and 90, when the independence step runs.
    link.loyalty = 0.9f;
    link.charter = ColonyCharter::Crown;
    link.founded_day = 10;
    link.next_levy_day = 40;
    f.state.colonies.push_back(link);
    // Runs day after day as the simulation would. Day 100 has to be included, because the levies
    // fall on days 40, 70 and 100.
    for (std::uint64_t day = 11; day <= 100; ++day) f.run(day);
    const auto paid = f.events(DiplomaticEventTag::ColonialLevyPaid);
    ASSERT_EQ(paid.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(paid[i].day, 40 + 30 * i);
        EXPECT_EQ(paid[i].kind.amount, 40);  // 2 x 20 citizens x 1.0 x (0.6 + 0.4)
    }
    EXPECT_EQ(f.state.colonies[0].levies_sent_home, 120u);
    EXPECT_EQ(f.state.colonies[0].missed_levies, 0);
    // 1000 less three levies of 40 leaves 880.
    EXPECT_EQ(balance_of(f.settlements[1].economy.accounts, government_owner(SettlementId{1})), 880);
}

// The levy due is 2 x 20 x 1.0 x (0.6 + 0.4) = 40, so half is 20. Paying exactly 20 clears three
// missed levies, paying 19 raises two to three, and paying nothing raises three to four and
// records a refusal.
TEST(Colonisation, HalfALevyResetsArrearsLessRaisesThem) {
    struct Case {
        std::int64_t balance;
        std::uint16_t missed_before;
        std::uint16_t missed_after;
        bool refused;
    };
    for (const Case& c : {Case{20, 3, 0, false}, Case{19, 2, 3, false}, Case{0, 3, 4, true}}) {
        Fixture f;
        Culture crown;
        crown.government.centralization = 0.4f;
        f.civilisations.push_back(civilisation("ardic", "Ardic", crown, 0));
        f.add(0, 0, 0, people(10, 2), 100);
        f.add(0, 200, 0, people(10, 2), c.balance);
        ColonyLink link = restless_link(SettlementId{1}, SettlementId{0});
        link.charter = ColonyCharter::Crown;
        link.next_levy_day = 5;
        link.missed_levies = c.missed_before;
        f.state.colonies.push_back(link);
        // Day 5 is no multiple of 30, so the restless colony cannot break away before its link is
        // checked.
        f.run(5);
        EXPECT_EQ(f.state.colonies[0].missed_levies, c.missed_after);
        EXPECT_EQ(f.events(DiplomaticEventTag::ColonialLevyRefused).size(), c.refused ? 1u : 0u);
    }
}

// Builds a party by hand, without a dispatch. Provisions stay at their default of 0, so it has
// nothing to eat on the road. The funds of 101 do not divide evenly among four households, which
// lets a test see where the remainder goes.
Expedition party(std::size_t households, std::size_t adults, std::size_t children, std::uint64_t arrival) {
    Expedition e;
    for (std::size_t h = 0; h < households; ++h) {
        SettlerHousehold sh;
        for (std::size_t a = 0; a < adults; ++a) sh.adults.push_back(Settler{std::uint8_t(a % 2), 9000});
        for (std::size_t k = 0; k < children; ++k) sh.dependants.push_back(Settler{0, 100});
        e.households.push_back(sh);
    }
    e.arrival_day = arrival;
    e.target_chunk_x = 20;
    e.target_chunk_y = 20;
    e.funds = 101;
    e.treasury = 50;
    return e;
}

// Four households of two adults and one child make 12 settlers. Hunger takes one on day 3, and the
// 11 left are too few to go on, so they return to the town within the same pass. Arrival on day 50
// is far enough off that the party cannot have landed instead.
TEST(Colonisation, APartyOfTwelveShortOfFoodIsAbandonedTheSameDay) {
    Fixture f;
    f.civilisations.push_back(civilisation("ardic", "Ardic", Culture{}, 0));
    f.add(0, 0, 0, people(5, 2), 0);
    f.state.expeditions.push_back(party(4, 2, 1, 50));
    platform::log::Capture capture;
    f.run(3);
    EXPECT_TRUE(f.state.expeditions.empty());
    const auto lost = f.events(DiplomaticEventTag::ExpeditionLost);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].kind.survivors, 11u);
    EXPECT_EQ(f.settlements[0].population.citizens.size(), 10u + 11u);
    // The town began with no government money, so the balance is exactly the party's funds and
    // treasury, 101 + 50.
    EXPECT_EQ(balance_of(f.settlements[0].economy.accounts, government_owner(SettlementId{0})), 151);
    EXPECT_EQ(f.settlements[0].economy.money_flows.settlers_arrived, 151);  // on the town's books
    EXPECT_EQ(capture.with_message("expedition abandoned before it could found anything").size(), 1u);
}

TEST(Colonisation, AnArrivalFoundsAColonyWithItsPeopleAndLink) {
    Fixture f;
    f.civilisations.push_back(civilisation("ardic", "Ardic", Culture{}, 0));
    f.add(0, 0, 0, people(5, 2), 0);
    // Three households of two adults and two children are 12 people; the lone woman with a child
    // added next makes 14 people in 4 households.
    Expedition e = party(3, 2, 2, 4);
    e.households.push_back(SettlerHousehold{{Settler{1, 9000}}, {Settler{0, 200}}});
    e.charter = ColonyCharter::Kin;
    e.motive = ExpeditionMotive::Dissent;
    f.state.expeditions.push_back(e);
    platform::log::Capture capture;
    f.run(4);
    ASSERT_EQ(f.settlements.size(), 2u);
    const Settlement& colony = f.settlements[1];
    EXPECT_EQ(colony.id, SettlementId{1});
    EXPECT_EQ(colony.chunk, (ChunkCoord{20, 20}));
    EXPECT_EQ(colony.population.citizens.size(), 14u);
    EXPECT_EQ(colony.population.households.size(), 4u);
    std::size_t orphans = 0;
    for (const auto& [id, c] : colony.population.citizens) {
        // The six children of the two-adult households get parents on founding, so only the lone
        // woman's child is counted here.
        if (!is_adult(c.age_days) && !c.parent_a) ++orphans;
    }
    EXPECT_EQ(orphans, 1u);  // the child of the lone adult
    ASSERT_EQ(f.state.colonies.size(), 1u);
    const ColonyLink& link = f.state.colonies[0];
    // The first levy falls thirty days after the founding on day 4.
    EXPECT_EQ(link.next_levy_day, 34u);
    // Morale 1.0 times the dissent factor 0.35, plus the kin charter's bonus 0.08, gives 0.43.
    EXPECT_FLOAT_EQ(link.loyalty, 1.0f * 0.35f + 0.08f);
    EXPECT_EQ(link.unrest, 0.25f);
    const auto founded = f.events(DiplomaticEventTag::ColonyFounded);
    ASSERT_EQ(founded.size(), 1u);
    EXPECT_EQ(founded[0].kind.settlers, 14u);
    EXPECT_EQ(founded[0].kind.charter, ColonyCharter::Kin);
    const auto logged = capture.with_message("colony founded");
    ASSERT_EQ(logged.size(), 1u);
    // The log shows the text from the trait tables, while the event above carries the enumerator.
    EXPECT_EQ(logged[0].field("charter")->text(), "kin settlement");
    EXPECT_EQ(logged[0].field("motive")->text(), "dissent");
    EXPECT_EQ(capture.with_message("Rebuilt a settler population of 14 people in 4 households").size(), 1u);
    // 101 split over 4 households: 25 each, the remainder and the treasury to the government.
    EXPECT_EQ(balance_of(colony.economy.accounts, government_owner(SettlementId{1})), 1 + 50);
    // The colony's books open with all the party carried.
    EXPECT_EQ(colony.economy.money_flows.settlers_arrived, 101 + 50);
    // Equal to settlers_arrived, so the founding brings no other money into the books.
    EXPECT_EQ(colony.economy.money_flows.created(), 101 + 50);
    // The obligation is the colony's toward its metropole; the pair is ordered.
    EXPECT_EQ(f.diplomacy.settlement_relations.at({SettlementId{1}, SettlementId{0}}).obligation, 0.45f);
}

// Households leave with their couples and found a colony whose population
// is whole: a couple is kept beside a widowed grandmother, a household
// without one marries its oldest man and oldest woman, and two women are
// never married to each other.
TEST(Colonisation, SettlersKeepTheirCouplesAndMarryOnlyAManAndAWoman) {
    Fixture f;
    f.civilisations.push_back(civilisation("ardic", "Ardic", Culture{}, 0));
    Population p;
    struct Member { std::uint16_t age; std::uint8_t female; };
    // The oldest age, 70 x 365 = 25550 days, still fits the sixteen bits of an age.
    const std::uint16_t y = 365;
    // In order: a couple with a son; a widow beside a couple with a daughter; two women with a
    // small boy; two women with a man of 20; a lone father with a daughter. Only the first two
    // households hold a marriage before they leave.
    const std::vector<std::vector<Member>> households = {
        {{40 * y, 0}, {38 * y, 1}, {10 * y, 0}},
        {{70 * y, 1}, {45 * y, 0}, {43 * y, 1}, {12 * y, 1}},
        {{40 * y, 1}, {35 * y, 1}, {5 * y, 0}},
        {{40 * y, 1}, {35 * y, 1}, {20 * y, 0}},
        {{30 * y, 0}, {2 * y, 1}},
    };
    std::vector<std::vector<CitizenId>> ids;
    for (const auto& members : households) {
        const HouseholdId h = create_household(p);
        ids.emplace_back();
        for (const Member& m : members) ids.back().push_back(*create_citizen_in_household(p, h, m.age, m.female));
    }
    ASSERT_TRUE(marry_citizens(p, ids[0][0], ids[0][1]));
    // Member 0 is the grandmother, so the couple is members 1 and 2. Pairing settlers by their
    // order in the household would wrongly marry her.
    ASSERT_TRUE(marry_citizens(p, ids[1][1], ids[1][2]));
    for (int k = 0; k < 5; ++k) (void)create_citizen_in_household(p, create_household(p), 9000, 0);
    Settlement& origin = f.add(0, 0, 0, std::move(p), 0);
    // The five single men, households 5 to 9, get 100 each and the families nothing, which sets
    // the two groups apart when five households are chosen to leave. The 15 citizens found later
    // are the families.
    for (std::uint16_t h = 5; h < 10; ++h) origin.economy.accounts.balances[household_owner(HouseholdId{h})] = 100;

    // The origin reference is last used here, before run founds a colony and may move the vector's
    // contents.
    EmigrantParty party = emigrate_households(origin, 5, false, *f.kinds);
    ASSERT_EQ(party.households.size(), 5u);
    Expedition e;
    e.households = std::move(party.households);
    e.arrival_day = 4;
    e.target_chunk_x = 20;
    e.target_chunk_y = 20;
    f.state.expeditions.push_back(e);
    f.run(4);
    ASSERT_EQ(f.settlements.size(), 2u);
    const Settlement& colony = f.settlements[1];
    // 3 + 4 + 3 + 3 + 2 members, with nobody lost on the way.
    EXPECT_EQ(colony.population.citizens.size(), 15u);
    EXPECT_EQ(testing::population_faults(colony, *f.kinds), "");
    // A multiset, so a couple entered twice would show up instead of merging with its double.
    std::multiset<std::pair<std::uint16_t, std::uint16_t>> couples;  // (his age, her age)
    for (const auto& [id, c] : colony.population.citizens) {
        // Counting from the husband's side enters each couple once; at() throws if a spouse did
        // not come along.
        if (c.spouse && !c.female) couples.insert({c.age_days, colony.population.citizens.at(*c.spouse).age_days});
        if (c.age_days == 70 * y) {
            EXPECT_FALSE(c.parent_a) << "the grandmother is nobody's child";
        }
    }
    // The two old marriages survive, and the man of 20 marries the woman of 40, not the one of 35.
    // The two women with a boy and the lone father add no couple.
    EXPECT_EQ(couples, (std::multiset<std::pair<std::uint16_t, std::uint16_t>>{
                           {40 * y, 38 * y}, {45 * y, 43 * y}, {20 * y, 40 * y}}));
}

// The target (20, 20) is two chunks from the town on each axis. The party has 18 settlers, well
// above the 11 that gave up in the earlier test, so the place and not its size ends it.
TEST(Colonisation, AnArrivalTooCloseToAColonyIsLost) {
    Fixture f;
    f.civilisations.push_back(civilisation("ardic", "Ardic", Culture{}, 0));
    f.add(0, 18, 18, people(5, 2), 0);
    f.state.expeditions.push_back(party(6, 2, 1, 4));
    f.run(4);
    EXPECT_EQ(f.settlements.size(), 1u);
    EXPECT_EQ(f.events(DiplomaticEventTag::ExpeditionLost).size(), 1u);
}

TEST(Colonisation, AnEmptyStateDoesNothing) {
    Fixture f;
    // Day 0 returns early, while days 30 and 90 go through the independence and dispatch steps as
    // well, with no towns and no civilisations.
    for (std::uint64_t day : {0u, 30u, 90u}) f.run(day);
    EXPECT_EQ(f.state, ColonisationState{});
    EXPECT_TRUE(f.diplomacy.recent_events.empty());
}

// Day 0 leaves the seed as it is. For day 3 the product wraps modulo 2^64, is rotated left by 17
// bits and is then combined with the seed by exclusive or. Changing this mix would change the
// random draws of every later day for a given seed.
TEST(Colonisation, TheDaysGeneratorIsKeyedFromSeedAndDay) {
    EXPECT_EQ(colonisation_day_seed(5, 0), 5u);
    const std::uint64_t m = 3 * 0xD6E8FEB86659FD93ull;
    EXPECT_EQ(colonisation_day_seed(5, 3), 5 ^ ((m << 17) | (m >> 47)));
}

}  // namespace
}  // namespace halvane
