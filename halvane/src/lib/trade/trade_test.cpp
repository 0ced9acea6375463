/*
 * Builds small worlds by hand, runs the trade pass for a day or more, and checks the exact money,
 * stocks, shipments and route tallies it leaves. The helpers below make goods, business kinds and
 * towns, and many tests start from Market, whose untouched setup sends one full caravan, so that a
 * single tweak shows one rule. Goods and kinds are addressed by insertion position, and routes by
 * position in the town list, so the order of insertion matters throughout. One pass both delivers
 * and dispatches, so a test makes its changes before the call and runs a later day to see an
 * arrival. The last tests repeat the same day on several thread counts and require equal
 * shipments.
 */
#include "halvane/src/lib/trade/trade.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

using GoodSet = pellmark::DefinitionSet<pellmark::GoodDef>;
using KindSet = pellmark::DefinitionSet<pellmark::BusinessKindDef>;

// These must match the order of the add calls in trade_goods, because stocks, shortages and prices
// are keyed by a good's position in the set.
constexpr std::uint64_t kFood = 0, kCloth = 1, kStone = 2;

GoodSet trade_goods() {
    GoodSet set;
    const auto add = [&](std::string id, float price, float bulk) {
        pellmark::GoodDef g;
        g.name = id;
        // The name is copied from id on the line before, while id still holds its text; moving
        // first would leave the name unspecified.
        g.id = std::move(id);
        g.base_price = price;
        g.transport_bulk = bulk;
        (void)set.insert(std::move(g));
    };
    add("food", 1.0f, 1.0f);
    add("cloth", 2.0f, 1.0f);
    // The bulk of 0 is deliberate: it exercises the floor of 0.1, without which a load limit
    // divided by bulk would have no bound.
    add("stone", 0.1f, 0.0f);
    return set;
}

// The house goes in first, so the hall lands at position 1, as kHall expects. Without the hall the
// set is still usable, which lets a test check that routes do not depend on that kind being
// defined.
KindSet trade_kinds(bool with_hall = true) {
    KindSet set;
    pellmark::BusinessKindDef house;
    house.id = house.name = "house";
    (void)set.insert(house);
    if (with_hall) {
        pellmark::BusinessKindDef hall;
        hall.id = hall.name = "trading_hall";
        hall.construction_cost_money = 100;
        // Silk is not in trade_goods, so a founded hall must list only its 2 cloth as materials
        // due; the TradingHalls test checks this.
        hall.construction_cost_goods = {{"cloth", 2.0f}, {"silk", 1.0f}};
        hall.construction_labor = 50.0f;
        (void)set.insert(hall);
    }
    return set;
}

// Position of the trading hall in trade_kinds, where the house takes 0.
constexpr std::uint64_t kHall = 1;

// Towns lie on one row, so the distance between two of them is the difference of their x. The
// household is created even for zero citizens. With the default of none a town is below the 30
// citizens needed for a hall, so the pass founds no hall there to disturb a test.
Settlement town(std::uint16_t id, CivilisationId civ, std::int32_t x, std::size_t citizens = 0) {
    Settlement s;
    s.id = SettlementId{id};
    s.civilisation = civ;
    s.chunk = ChunkCoord{x, 0};
    const HouseholdId home = create_household(s.population);
    for (std::size_t i = 0; i < citizens; ++i) (void)create_citizen_in_household(s.population, home, 9000, 0);
    return s;
}

// Ids start at 100 and follow the number of businesses held, so repeated calls on one town stay
// distinct as long as nothing is erased in between. The economy's next_business_id is not moved,
// so a test that later creates businesses the regular way has to set it itself. Worker ids are
// plain numbers and need not belong to citizens of the town, since the workforce is a head count.
void add_hall(Settlement& s, std::uint16_t workers, bool built = true) {
    Business b;
    b.id = BusinessId{static_cast<std::uint16_t>(100 + s.economy.businesses.size())};
    b.kind = kHall;
    for (std::uint16_t w = 0; w < workers; ++w) b.workers.push_back(CitizenId{w});
    // A construction state that is present marks the hall as unfinished, so its workers do not
    // count; here nothing is due in materials and all 50 labor remains.
    if (!built) b.construction = ConstructionState{{}, 0.0f, 50.0f};
    s.economy.businesses.emplace(b.id, b);
}

// Returns -999 for a town with no government account, so that a missing account cannot be mistaken
// for one holding zero.
std::int64_t government(const Settlement& s) {
    const auto it = s.economy.accounts.balances.find(government_owner(s.id));
    return it == s.economy.accounts.balances.end() ? -999 : it->second;
}

// Sets the balance outright rather than adding to it, creating the account if needed.
void fund(Settlement& s, std::int64_t amount) { s.economy.accounts.balances[government_owner(s.id)] = amount; }

// A cloth exporter (position 0) and a town short of cloth (position 1), one
// day apart.
struct Market {
    GoodSet goods = trade_goods();
    KindSet kinds = trade_kinds();
    DiplomacyState diplomacy;
    TradeState trade;
    std::vector<Settlement> towns{town(0, 0, 0), town(1, 0, 10)};

    // Sized so that one load leaves with room to spare: 36 cloth cost the buyer 36 x 10 = 360 of
    // its 1000, and the seller needs 1.5 food and 2 money for the trip. After the cloth's base
    // value of 72, the food's 1.5 and the 2 for transport, the profit is 284.5.
    Market() {
        Settlement& seller = towns[0];
        add_hall(seller, 1);
        seller.economy.stocks[kFood] = 10.0f;
        seller.economy.stocks[kCloth] = 100.0f;
        fund(seller, 50);
        Settlement& buyer = towns[1];
        buyer.economy.shortages[kCloth] = 0.5f;
        buyer.economy.prices[kCloth] = 10.0f;
        fund(buyer, 1000);
    }
    // Passes no hall lists, so the pass works out each town's halls itself.
    void run(std::uint64_t today) { run_trade(towns, diplomacy, goods, kinds, trade, today); }
};

// Payment, freight and provisions all move on the day of departure; the buyer's stock changes only
// on arrival. Day 1 checks the first half and day 2 the second.
TEST(RunTrade, SmallestCrewShipsAFullLoadAndSettlesAtDeparture) {
    Market m;
    m.run(1);
    ASSERT_EQ(m.trade.shipments.size(), 1u);
    const Shipment& s = m.trade.shipments.begin()->second;
    // Crew 3 (workforce 1): capacity 36, provisions 3 x 2 days x 0.25.
    EXPECT_EQ(s.freight, (Freight{{kCloth, 36.0f}}));
    EXPECT_EQ(s.provisions, 1.5f);
    EXPECT_EQ(s.price, 360);
    // One day out and one back, so a one-day route costs 2.
    EXPECT_EQ(s.transport_cost, 2);
    EXPECT_EQ(s.dispatched_day, 1u);
    EXPECT_EQ(s.arrival_day, 2u);
    EXPECT_EQ(s.route, route_key(0, 1));
    EXPECT_EQ(s.seller, SettlementId{0});
    EXPECT_EQ(s.buyer, SettlementId{1});
    EXPECT_EQ(m.trade.next_shipment_id, 1u);
    EXPECT_EQ(government(m.towns[1]), 640);
    // Opening 50, less 2 for transport, plus the 360 sale. Only the 360 counts as income in the
    // next check.
    EXPECT_EQ(government(m.towns[0]), 50 - 2 + 360);
    EXPECT_EQ(m.towns[0].economy.accounts.income.at(government_owner(SettlementId{0})), 360);
    EXPECT_EQ(m.towns[0].economy.stocks.at(kFood), 8.5f);
    EXPECT_EQ(m.towns[0].economy.stocks.at(kCloth), 64.0f);

    // The buyer's shortage is an input that the pass does not recompute, so the demand still
    // stands on day 2. The seller's 64 cloth and 8.5 food and the buyer's 640 money are each
    // enough for a second full trip.
    m.run(2);  // arrives, then a second caravan leaves on the freed route
    EXPECT_EQ(m.towns[1].economy.stocks.at(kCloth), 36.0f);
    ASSERT_EQ(m.trade.deliveries.size(), 1u);
    const TradeRecord& r = m.trade.deliveries.front();
    EXPECT_EQ(r.delivered_day, 2u);
    EXPECT_EQ(r.price, 360);
    EXPECT_EQ(r.freight, (Freight{{kCloth, 36.0f}}));
    const TradeRoute& route = m.trade.routes.at(route_key(0, 1));
    EXPECT_EQ(route.value, 358);  // 360 x 0.995 rounded
    EXPECT_EQ(route.volume, 36.0f * 0.995f);
    EXPECT_EQ(m.trade.shipments.size(), 1u);
    EXPECT_EQ(m.trade.shipments.begin()->second.dispatched_day, 2u);
}

// The buyer wants cloth, then stone; stone pays far better and ships,
// though it stands second in the wants.
TEST(RunTrade, TheBestGoodShipsWhereverItStandsInTheWants) {
    // Stone sells for 360 x 5 = 1800, which is more than the buyer's usual 1000, hence the larger
    // fund. Its profit is 1800 - 36 - 3.5 = 1760.5 against 284.5 for cloth.
    Market m;
    m.towns[0].economy.stocks[kStone] = 1000.0f;
    m.towns[1].economy.shortages[kStone] = 0.5f;
    m.towns[1].economy.prices[kStone] = 5.0f;
    fund(m.towns[1], 5000);
    m.run(1);
    ASSERT_EQ(m.trade.shipments.size(), 1u);
    const Shipment& s = m.trade.shipments.begin()->second;
    // A bulk of 0 counts as 0.1: 360 units of stone fill a crew of 3.
    EXPECT_EQ(s.freight, (Freight{{kStone, 360.0f}}));
    EXPECT_EQ(s.price, 1800);
    EXPECT_EQ(m.towns[0].economy.stocks.at(kCloth), 100.0f);
}

// Goods past the 64th position: which good ships, if any, from what the
// seller has enough of to load and what the buyer wants, read from both
// words of each town's sets.
TEST(RunTrade, GoodsFarDownTheListShipAsTheFirstOnes) {
    // The two positions are 64 apart, so they share bit 5 of different 64-bit words. If the words
    // were mixed up, the second and third cases would ship something instead of nothing.
    constexpr std::uint64_t kFar = 69, kNear = 5;
    struct Case {
        std::vector<std::uint64_t> loaded;
        std::vector<std::pair<std::uint64_t, float>> wanted;  // good, price
        // Empty when no caravan may leave.
        std::optional<std::uint64_t> ships;
    };
    const std::vector<Case> cases{
        {{kFar}, {{kFar, 10.0f}}, kFar},
        {{kNear}, {{kFar, 10.0f}}, std::nullopt},
        {{kFar}, {{kNear, 10.0f}}, std::nullopt},
        {{kNear, kFar}, {{kNear, 10.0f}, {kFar, 20.0f}}, kFar},
        {{kNear, kFar}, {{kNear, 20.0f}, {kFar, 10.0f}}, kNear},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        Market m;
        // Goods 0 to 2 already exist, so filling from 3 keeps each good's position equal to g. A
        // failed insert would shift the later ones, hence the assertion.
        for (std::uint64_t g = 3; g <= kFar; ++g) {
            pellmark::GoodDef def;
            def.id = def.name = "good" + std::to_string(g);
            def.base_price = 1.0f;
            def.transport_bulk = 1.0f;
            ASSERT_TRUE(m.goods.insert(std::move(def)));
        }
        Settlement& seller = m.towns[0];
        Settlement& buyer = m.towns[1];
        // Cloth would otherwise be loadable in each case; clearing the buyer's shortages below
        // likewise leaves only the goods under test.
        seller.economy.stocks.erase(kCloth);
        buyer.economy.shortages.clear();
        for (const std::uint64_t g : cases[c].loaded) seller.economy.stocks[g] = 100.0f;
        for (const auto& [g, price] : cases[c].wanted) {
            buyer.economy.shortages[g] = 0.5f;
            buyer.economy.prices[g] = price;
        }
        m.run(1);
        if (!cases[c].ships) {
            EXPECT_TRUE(m.trade.shipments.empty()) << c;
            continue;
        }
        ASSERT_EQ(m.trade.shipments.size(), 1u) << c;
        EXPECT_EQ(m.trade.shipments.begin()->second.freight, (Freight{{*cases[c].ships, 36.0f}})) << c;
    }
}

// Each case bends one condition of a market that would otherwise ship, mostly just past its limit,
// and a refused departure must leave the seller's stocks and the buyer's money as they were.
TEST(RunTrade, DepartureRules) {
    struct Case {
        const char* name;
        // Runs on a fresh Market before the pass. The lambdas capture nothing, so they convert to
        // plain function pointers.
        void (*tweak)(Market&);
        bool departs;
    };
    const Case cases[] = {
        {"no workforce", [](Market& m) { m.towns[0].economy.businesses.clear(); }, false},
        {"hall still building", [](Market& m) {
             m.towns[0].economy.businesses.clear();
             add_hall(m.towns[0], 5, false);
         }, false},
        {"food just short", [](Market& m) { m.towns[0].economy.stocks[kFood] = 1.49f; }, false},
        {"need below 0.04", [](Market& m) { m.towns[1].economy.shortages[kCloth] = 0.039f; }, false},
        {"load just below three quarters", [](Market& m) { m.towns[0].economy.stocks[kCloth] = 26.99f; }, false},
        {"load of exactly three quarters", [](Market& m) { m.towns[0].economy.stocks[kCloth] = 27.0f; }, true},
        {"stock kept for 14 days of demand", [](Market& m) {
             // Of the 96 cloth, 70 stay home, leaving 26 to load: one short of the 27 that make
             // three quarters of 36. Ten citizens are still too few to found a hall. The town is
             // replaced whole, so its hall, food and money are given again.
             m.towns[0] = town(0, 0, 0, 10);  // 10 citizens x 14 days x 0.5 = 70 kept back
             add_hall(m.towns[0], 1);
             m.towns[0].economy.stocks[kFood] = 10.0f;
             m.towns[0].economy.stocks[kCloth] = 96.0f;
             fund(m.towns[0], 50);
             auto goods = trade_goods();
             goods.items[kCloth].daily_demand_per_capita = 0.5f;
             m.goods = goods;
         }, false},
        {"margin too thin", [](Market& m) { m.towns[1].economy.prices[kCloth] = 2.5f; }, false},
        {"closed route", [](Market& m) {
             // A different civilisation alone would leave the route open, as a pair without a
             // treaty does; it is the treaty entered on the next line that closes it.
             m.towns[1].civilisation = 1;
             m.diplomacy.treaties[{0, 1}] = TreatyFlags{0, 0, 1, 0, 0};
         }, false},
        {"no food good", [](Market& m) {
             auto goods = trade_goods();
             goods.items[kFood].id = "bread";
             // Items and index hold the ids separately. Unless the index is rebuilt, a lookup of
             // "food" would still find position 0 under its old name.
             goods.index.clear();
             for (std::size_t i = 0; i < goods.items.size(); ++i) goods.index.emplace(goods.items[i].id, i);
             m.goods = goods;
         }, false},
    };
    for (const auto& c : cases) {
        Market m;
        c.tweak(m);
        // Taken after the tweak, since several tweaks change or replace the stocks themselves; the
        // comparison must see only what the pass did.
        const auto stocks_before = m.towns[0].economy.stocks;
        m.run(1);
        EXPECT_EQ(m.trade.shipments.size(), c.departs ? 1u : 0u) << c.name;
        if (!c.departs) {
            EXPECT_EQ(m.towns[0].economy.stocks, stocks_before) << c.name;
            EXPECT_EQ(government(m.towns[1]), 1000) << c.name;
        }
    }
}

TEST(RunTrade, BulkZeroCountsAsATenth) {
    Market m;
    // Replacing the whole map removes the want for cloth, so stone is the sole candidate. With a
    // bulk of 0.1, 36 / 0.1 = 360 units fill the caravan.
    m.towns[1].economy.shortages = {{kStone, 0.5f}};
    m.towns[1].economy.prices = {{kStone, 1.0f}};
    m.towns[0].economy.stocks[kStone] = 1000.0f;
    m.run(1);
    ASSERT_EQ(m.trade.shipments.size(), 1u);
    EXPECT_EQ(m.trade.shipments.begin()->second.freight, (Freight{{kStone, 360.0f}}));
}

TEST(RunTrade, RefusedPaymentsAreUndone) {
    {
        Market m;
        // The price is 36 x 10 = 360, so 359 must be refused whole: no smaller load is sold for
        // the money at hand.
        fund(m.towns[1], 359);  // one short of the price
        m.run(1);
        EXPECT_TRUE(m.trade.shipments.empty());
        EXPECT_EQ(government(m.towns[1]), 359);
        EXPECT_EQ(government(m.towns[0]), 50);
    }
    {
        Market m;
        // The sale would bring in 360, but it does not count toward the seller's transport cost of
        // 2. The buyer must end with its full 1000 and the seller with its goods and food.
        fund(m.towns[0], 1);  // cannot pay the round trip of 2
        m.run(1);
        EXPECT_TRUE(m.trade.shipments.empty());
        EXPECT_EQ(government(m.towns[1]), 1000);
        EXPECT_EQ(government(m.towns[0]), 1);
        EXPECT_EQ(m.towns[0].economy.stocks.at(kCloth), 100.0f);
        EXPECT_EQ(m.towns[0].economy.stocks.at(kFood), 10.0f);
    }
}

// A route carries one caravan at a time, so its two directions compete for it, and a tie goes to
// the seller earlier in the list.
TEST(RunTrade, EqualScoresGoTheFirstDirection) {
    // Cloth from 0 to 1 and stone from 1 to 0 both profit 284.5 with need 0.5
    // when town 0 pays 0.9 for stone; a little more and stone wins.
    struct Case { float stone_price; std::uint16_t seller; };
    for (const Case c : {Case{0.9f, 0}, Case{0.91f, 1}}) {
        Market m;
        // Town 1 gets its own crew, food and stone so that both directions can ship. At 0.9, stone
        // brings 324 - 36 - 3.5 = 284.5, the same as cloth; at 0.91 it brings about 288.
        add_hall(m.towns[1], 1);
        m.towns[1].economy.stocks = {{kFood, 10.0f}, {kStone, 1000.0f}};
        m.towns[0].economy.shortages = {{kStone, 0.5f}};
        m.towns[0].economy.prices = {{kStone, c.stone_price}};
        fund(m.towns[0], 1000);
        m.run(1);
        ASSERT_EQ(m.trade.shipments.size(), 1u);
        EXPECT_EQ(m.trade.shipments.begin()->second.seller, SettlementId{c.seller}) << c.stone_price;
    }
}

TEST(RunTrade, TradingHalls) {
    // An empty balance means that the town starts without a government account, which differs from
    // one holding zero; after is what the account holds once the pass has run.
    struct Case { const char* name; std::size_t citizens; std::optional<std::int64_t> balance; bool founded; std::int64_t after; };
    const Case cases[] = {
        {"29 citizens", 29, 100, false, 100},
        {"exact cost", 30, 100, true, 0},
        {"one short pays nothing", 30, 99, false, 99},
        {"no account ends at zero", 30, {}, false, 0},
    };
    for (const auto& c : cases) {
        const GoodSet goods = trade_goods();
        const KindSet kinds = trade_kinds();
        DiplomacyState diplomacy;
        TradeState trade;
        std::vector<Settlement> towns{town(0, 0, 0, c.citizens), town(1, 0, 5)};
        if (c.balance) fund(towns[0], *c.balance);
        // Set to an unusual value so that the checks below prove the new hall took its id from
        // this counter and moved it on to 8.
        towns[0].economy.next_business_id = 7;
        run_trade(towns, diplomacy, goods, kinds, trade, 1);
        // A reference, not a copy: the towns vector is not resized, so it also shows the effects
        // of the second pass below.
        const SettlementEconomy& e = towns[0].economy;
        EXPECT_EQ(government(towns[0]), c.after) << c.name;
        ASSERT_EQ(e.businesses.size(), c.founded ? 1u : 0u) << c.name;
        if (!c.founded) continue;
        const Business& hall = e.businesses.begin()->second;
        EXPECT_EQ(hall.id, BusinessId{7}) << c.name;
        EXPECT_EQ(hall.kind, kHall);
        EXPECT_EQ(hall.owner, government_owner(SettlementId{0}));
        ASSERT_TRUE(hall.construction);
        // The kind also asks for silk, which is not a known good and is therefore left out of what
        // is due.
        EXPECT_EQ(hall.construction->materials_due, (std::vector<std::pair<std::uint64_t, float>>{{kCloth, 2.0f}}));
        EXPECT_EQ(hall.construction->labor_done, 0.0f);
        EXPECT_EQ(hall.construction->labor_required, 50.0f);
        EXPECT_TRUE(hall.workers.empty() && hall.stock.empty() && !hall.parcel && !hall.natural_site &&
                    !hall.resident_household && !hall.ruined);
        EXPECT_EQ(e.site_queue, std::deque<BusinessId>{BusinessId{7}});
        EXPECT_EQ(e.buildings_revision, 1u);
        EXPECT_EQ(e.next_business_id, 8);

        // A hall under construction counts: no second one, and no workforce yet.
        fund(towns[0], 1000);
        // The town again has enough citizens and money, so the unfinished hall is the only thing
        // that prevents another.
        run_trade(towns, diplomacy, goods, kinds, trade, 2);
        EXPECT_EQ(e.businesses.size(), 1u);
        EXPECT_EQ(trading_hall_workforce(towns[0], kinds), 0);
    }
}

// A town's hall list, taken before a change, against a fresh count: the
// list serves only while no business has been added, and then reads the
// halls as they stand.
TEST(TradingHallWorkforce, ListedHallsCountAsAFreshWalkUntilABusinessIsAdded) {
    // The workforce is expected from both the listed and the unlisted count; whole tells whether
    // the list itself may still be used.
    struct Case {
        const char* name;
        void (*change)(Settlement&);
        bool whole;
        std::uint16_t workforce;
    };
    const Case cases[] = {
        {"nothing changed", [](Settlement&) {}, true, 5},
        {"a worker leaves", [](Settlement& s) { s.economy.businesses.begin()->second.workers.pop_back(); }, true, 4},
        {"a hall is ruined", [](Settlement& s) { s.economy.businesses.begin()->second.ruined = true; }, true, 2},
        {"another town's list", [](Settlement& s) { s.id = SettlementId{9}; }, false, 5},
        {"a new hall is built and staffed",
         [](Settlement& s) {
             // The new business has to be made operational by hand: its construction state is
             // cleared and workers are assigned, adding 2 to the 5 already there.
             const BusinessId id = *create_business(s.economy, kHall, government_owner(s.id), {}, 0.0f);
             Business& b = s.economy.businesses.at(id);
             b.construction.reset();
             b.workers = {CitizenId{40}, CitizenId{41}};
         },
         false, 7},
        {"a house is added",
         [](Settlement& s) { (void)create_business(s.economy, 0, government_owner(s.id), {}, 0.0f); }, false, 5},
    };
    const KindSet kinds = trade_kinds();
    for (const Case& c : cases) {
        Settlement s = town(0, 0, 0);
        // Workforce 3 + 2 = 5; the third hall is unfinished, so its 4 workers do not count, yet
        // the list includes it because it may open later without any business being added.
        add_hall(s, 3);
        add_hall(s, 2);
        add_hall(s, 4, false);
        // The halls were added with ids 100 to 102 without moving the counter, so it is set past
        // them to give later businesses free ids.
        s.economy.next_business_id = 200;
        // Must be taken before the change, which is what makes it possibly stale.
        const TownHalls listed = town_halls(s, kinds);
        EXPECT_EQ(listed.halls.size(), 3u) << c.name;
        c.change(s);
        EXPECT_EQ(halls_still_whole(listed, s), c.whole) << c.name;
        EXPECT_EQ(trading_hall_workforce(s, kinds, &listed), c.workforce) << c.name;
        EXPECT_EQ(trading_hall_workforce(s, kinds), c.workforce) << c.name;
    }
}

// The daily pass given a hall list from before the seller opened its hall
// ships as it does without one.
TEST(RunTrade, AListFromBeforeAHallOpenedIsNotUsed) {
    Market with_list;
    Market without;
    // Both markets lose their hall before the lists are taken, so the recorded lists are empty and
    // later become out of date.
    for (Market* m : {&with_list, &without}) m->towns[0].economy.businesses.clear();
    std::vector<TownHalls> halls;
    for (const Settlement& s : with_list.towns) halls.push_back(town_halls(s, with_list.kinds));
    for (Market* m : {&with_list, &without}) {
        // The hall takes id 100 because no businesses remain, and the counter then moves to 101,
        // as it would for a real addition. Both recorded figures now differ from the town's, so
        // the list must be worked out again.
        m->towns[0].economy.next_business_id = 100;
        add_hall(m->towns[0], 1);
        m->towns[0].economy.next_business_id = 101;
    }
    run_trade(with_list.towns, with_list.diplomacy, with_list.goods, with_list.kinds, with_list.trade, 1, halls);
    without.run(1);
    EXPECT_EQ(with_list.trade.shipments.size(), 1u);
    EXPECT_EQ(with_list.trade, without.trade);
    for (std::size_t i = 0; i < without.towns.size(); ++i) {
        EXPECT_EQ(with_list.towns[i].economy, without.towns[i].economy) << i;
    }
}

// A town whose every business id is taken cannot start a hall, so it pays
// nothing for one.
TEST(RunTrade, NoHallIsPaidForWhenEveryBusinessIdIsTaken) {
    // With 30 citizens and exactly the cost of 100, this town would found a hall if an id were
    // free, so the lack of one is the sole obstacle.
    const GoodSet goods = trade_goods();
    const KindSet kinds = trade_kinds();
    DiplomacyState diplomacy;
    TradeState trade;
    std::vector<Settlement> towns{town(0, 0, 0, 30), town(1, 0, 5)};
    fund(towns[0], 100);
    auto& businesses = towns[0].economy.businesses;
    // The counter is 32 bits wide because a 16-bit one would wrap after 0xFFFF and the loop would
    // never end. Ids rise, so hinting at the end keeps each insertion cheap.
    for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
        Business b;
        b.id = BusinessId{static_cast<std::uint16_t>(id)};
        b.kind = 0;  // houses
        businesses.emplace_hint(businesses.end(), b.id, std::move(b));
    }
    run_trade(towns, diplomacy, goods, kinds, trade, 1);
    EXPECT_EQ(government(towns[0]), 100);
    EXPECT_EQ(towns[0].economy.money_flows.trade_spent, 0);
    EXPECT_EQ(businesses.size(), 0x10000u);
    EXPECT_TRUE(std::ranges::none_of(businesses, [](const auto& b) { return b.second.kind == kHall; }));
}

// The first block has one town that could afford a hall but has no partner; the second has
// partners but no hall kind. Routes need only a pair of towns, so three towns give three routes.
TEST(RunTrade, NoHallsAloneOrWithoutTheKindButRoutesStill) {
    const GoodSet goods = trade_goods();
    DiplomacyState diplomacy;
    {
        TradeState trade;
        std::vector<Settlement> one{town(0, 0, 0, 40)};
        fund(one[0], 1000);
        run_trade(one, diplomacy, goods, trade_kinds(), trade, 1);
        EXPECT_TRUE(one[0].economy.businesses.empty());
        EXPECT_TRUE(trade.routes.empty());
    }
    {
        TradeState trade;
        std::vector<Settlement> three{town(0, 0, 0, 40), town(1, 0, 3), town(2, 1, 0)};
        // Moves the third town off the shared row: from (3, 0) to (0, 4) the straight-line
        // distance is 5, which the route between positions 1 and 2 must report.
        three[2].chunk = ChunkCoord{0, 4};
        fund(three[0], 1000);
        run_trade(three, diplomacy, goods, trade_kinds(false), trade, 1);
        EXPECT_TRUE(three[0].economy.businesses.empty());
        ASSERT_EQ(trade.routes.size(), 3u);
        const TradeRoute& r = trade.routes.at(route_key(1, 2));
        EXPECT_EQ(r, (TradeRoute{1, 0, (1u << 16) | 2u, SettlementId{1}, SettlementId{2}, 5.0f, 0.0f, true}));
    }
}

TEST(RouteTravelDays, RoundsUpPerSeveralHundredCells) {
    EXPECT_EQ(route_travel_days(0.0f), 1u);
    EXPECT_EQ(route_travel_days(687.5f), 1u);
    EXPECT_EQ(route_travel_days(687.6f), 2u);
    EXPECT_EQ(route_travel_days(1375.1f), 3u);
}

// Towns 0 and 2 share a civilisation, so a change made between towns 0 and 1 must also reach route
// 1-2 but leave 0-2 alone. Treaties bind civilisations, not single towns.
TEST(RunTrade, RoutesOpenAndCloseWithTreaties) {
    const GoodSet goods = trade_goods();
    const KindSet kinds = trade_kinds();
    DiplomacyState diplomacy;
    TradeState trade;
    // Town 3 is of a third civilisation, which stays out of the war; town 4
    // has a civilisation id beyond the few hundred whose treaties are kept
    // while the routes are refreshed.
    std::vector<Settlement> towns{town(0, 0, 0), town(1, 1, 5), town(2, 0, 9), town(3, 2, 14), town(4, 300, 20)};
    const auto open = [&](std::size_t i, std::size_t j) { return trade.routes.at(route_key(i, j)).open; };
    // Diplomacy has to run before trade: the stored open flag is refreshed by the trade pass from
    // the treaties as they then stand.
    const auto act = [&](DiplomaticActionTag tag) {
        diplomacy.pending_actions.push_back(PendingAction{DiplomaticAction{tag}, SettlementId{0}, SettlementId{1}});
        run_diplomacy(towns, diplomacy, 1);
        run_trade(towns, diplomacy, goods, kinds, trade, 1);
    };
    run_trade(towns, diplomacy, goods, kinds, trade, 1);
    EXPECT_TRUE(open(0, 1));  // no treaty yet
    act(DiplomaticActionTag::DeclareWar);
    EXPECT_FALSE(open(0, 1));
    EXPECT_FALSE(open(1, 2));
    EXPECT_TRUE(open(0, 2));  // same civilisation
    for (const auto& [i, j] : {std::pair{0, 3}, {1, 3}, {2, 3}, {0, 4}, {1, 4}, {3, 4}}) {
        EXPECT_TRUE(open(i, j)) << i << "-" << j;  // no treaty between them
    }
    act(DiplomaticActionTag::MakePeace);
    EXPECT_FALSE(open(0, 1));  // peace, but trade access was lost with the war
    act(DiplomaticActionTag::GrantTradeAccess);
    EXPECT_TRUE(open(0, 1));
    act(DiplomaticActionTag::RevokeTradeAccess);
    EXPECT_FALSE(open(0, 1));
}

TEST(RunTrade, DeliveriesToAVanishedBuyerAndTheHistoryLimit) {
    const GoodSet goods = trade_goods();
    const KindSet kinds = trade_kinds();
    DiplomacyState diplomacy;
    TradeState trade;
    std::vector<Settlement> towns{town(0, 0, 0), town(1, 0, 5)};
    // Arrival is set to today, which already counts as due. The first shipment goes to town 1 and
    // the other 256 to a settlement id that no town has, so one more delivery is recorded than the
    // history holds.
    for (std::uint64_t id = 0; id < 257; ++id) {
        const SettlementId buyer{static_cast<std::uint16_t>(id == 0 ? 1 : 9)};
        trade.shipments.emplace(id, Shipment{{{kCloth, 2.0f}}, id, 0, 3, 10, 1, route_key(0, 1), 0.5f, SettlementId{0}, buyer});
    }
    // Keeps the id counter past the ids placed by hand, so a new shipment could not collide with
    // them.
    trade.next_shipment_id = 257;
    run_trade(towns, diplomacy, goods, kinds, trade, 3);
    EXPECT_TRUE(trade.shipments.empty());
    ASSERT_EQ(trade.deliveries.size(), 256u);
    EXPECT_EQ(trade.deliveries.front().buyer, SettlementId{9});  // the first (to town 1) was pushed out
    EXPECT_EQ(towns[1].economy.stocks.at(kCloth), 2.0f);
    const TradeRoute& r = trade.routes.at(route_key(0, 1));
    // Deliveries without a buyer still count for the route: 257 x 2 = 514 in volume, and 257 x 10
    // = 2570 in value, which decays by 0.995 to 2557.15 and rounds to 2557.
    EXPECT_EQ(r.volume, 514.0f * 0.995f);
    EXPECT_EQ(r.value, 2557);
}

// Rounding to a whole number stops the decay of small values: 100 x 0.995 = 99.5 goes back to 100,
// and 99 gives 98.505, which goes back to 99. Negative values shrink toward zero in the same way.
TEST(RunTrade, RouteValueDecay) {
    struct Case { std::int64_t before, after; };
    for (const Case c : {Case{1000, 995}, Case{100, 100}, Case{99, 99}, Case{0, 0}, Case{-1000, -995}}) {
        const GoodSet goods = trade_goods();
        const KindSet kinds = trade_kinds();
        DiplomacyState diplomacy;
        TradeState trade;
        std::vector<Settlement> towns{town(0, 0, 0), town(1, 0, 5)};
        // The first pass only creates the route, so that its value can be set before the second
        // pass decays it.
        run_trade(towns, diplomacy, goods, kinds, trade, 1);
        trade.routes.at(route_key(0, 1)).value = c.before;
        run_trade(towns, diplomacy, goods, kinds, trade, 2);
        EXPECT_EQ(trade.routes.at(route_key(0, 1)).value, c.after) << c.before;
    }
}

// A seller's departure on one route leaves its stocks lower for its next
// route of the day: with 60 cloth, the first buyer takes a full load of 36
// and the 24 left are less than three quarters of a load for the second.
// Each route's choice is the same on 1, 2 and 8 threads.
TEST(RunTrade, ASalesStocksAreWhatItsNextRouteOfTheDaySees) {
    std::vector<std::vector<Shipment>> runs;
    for (const int threads : {1, 2, 8}) {
        Market m;
        m.towns[0].economy.stocks[kCloth] = 60.0f;
        m.towns.push_back(town(2, 0, -10));
        // The later buyer is the needier one, yet the route with the lower key, 0-1, departs
        // first. Need weighs between choices on one route, not between routes.
        m.towns[2].economy.shortages[kCloth] = 0.9f;
        m.towns[2].economy.prices[kCloth] = 10.0f;
        fund(m.towns[2], 1000);
        platform::with_threads(threads, [&] { m.run(1); });
        EXPECT_EQ(m.towns[0].economy.stocks.at(kCloth), 24.0f) << threads;
        std::vector<Shipment> shipped;
        // Shipments are keyed by ids handed out at departure, so this list also compares the order
        // in which caravans left.
        for (const auto& [id, shipment] : m.trade.shipments) shipped.push_back(shipment);
        runs.push_back(shipped);
    }
    ASSERT_EQ(runs[0].size(), 1u);
    EXPECT_EQ(runs[0][0].buyer, SettlementId{1});
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
}

// Enough towns that the free routes are worked out on the pool, and enough
// businesses (384 houses in each town) that the route ends are read there
// too: exporters (even positions, 60 cloth each) and buyers (odd) in a row. Each exporter
// ships one full load on its first free route, in key order, and has too
// little left for any later one; the same on 1, 2 and 8 threads.
TEST(RunTrade, ManyRoutesOnThePoolGiveTheSameShipmentsOnOneTwoAndEightThreads) {
    // Each pair gets a route: 182 x 181 / 2 = 16471.
    constexpr std::uint16_t kTowns = 182;  // 16471 routes
    std::vector<std::vector<Shipment>> runs;
    for (const int threads : {1, 2, 8}) {
        Market m;
        m.towns.clear();
        for (std::uint16_t i = 0; i < kTowns; ++i) {
            Settlement t = town(i, 0, 10 * i);
            for (std::uint16_t h = 0; h < 384; ++h) {
                Business house;
                house.id = BusinessId{h};
                t.economy.businesses.emplace(house.id, house);
            }
            if (i % 2 == 0) {
                // The 384 houses hold ids 0 to 383, and the hall gets 100 + 384 = 484, clear of
                // them.
                add_hall(t, 1);
                t.economy.stocks[kFood] = 10.0f;
                t.economy.stocks[kCloth] = 60.0f;
                fund(t, 50);
            } else {
                // Need rises with position, so the routes do not all score alike, and the
                // departures must still follow key order.
                t.economy.shortages[kCloth] = 0.5f + 0.01f * i;
                t.economy.prices[kCloth] = 10.0f;
                fund(t, 1000);
            }
            m.towns.push_back(std::move(t));
        }
        platform::with_threads(threads, [&] { m.run(1); });
        std::vector<Shipment> shipped;
        for (const auto& [id, shipment] : m.trade.shipments) shipped.push_back(shipment);
        for (std::uint16_t i = 0; i < kTowns; i += 2) {
            EXPECT_EQ(m.towns[i].economy.stocks.at(kCloth), 24.0f) << i << ", " << threads << " threads";
        }
        runs.push_back(shipped);
    }
    ASSERT_EQ(runs[0].size(), kTowns / 2u);
    EXPECT_EQ(runs[0][0].seller, SettlementId{0});
    EXPECT_EQ(runs[0][0].buyer, SettlementId{1});
    EXPECT_EQ(runs[0][1].seller, SettlementId{2});
    // Route 1-2 has a lower key than 2-3, so town 2 also sells to town 1. That buyer's 1000 covers
    // two loads at 360; the 280 left could not pay for a third.
    EXPECT_EQ(runs[0][1].buyer, SettlementId{1});
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
}

}  // namespace
}  // namespace halvane
