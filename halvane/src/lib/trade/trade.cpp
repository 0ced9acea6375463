#include "halvane/src/lib/trade/trade.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/economy/accounts.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

using GoodSet = pellmark::DefinitionSet<pellmark::GoodDef>;
using KindSet = pellmark::DefinitionSet<pellmark::BusinessKindDef>;

constexpr std::string_view kHallKind = "trading_hall";
constexpr std::string_view kFood = "food";
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kRouteDaysPerDistance = 687.5f;
constexpr float kCellsPerKm = 31.25f;
constexpr float kStockDays = 14.0f;
constexpr float kMinNeed = 0.04f;
constexpr float kMinLoad = 0.75f;
constexpr float kMinMargin = 0.2f;
constexpr float kDecay = 0.995f;
// Both directions of a free route are scored in about a tenth of a
// microsecond. The step runs between the day's parallel passes, when the
// pool's threads have gone to sleep, and waking them costs more than a few
// thousand routes take in turn: the scores go to the pool only from many
// more, in tasks long enough to be worth a thread's wake-up.
constexpr std::size_t kRoutesPerTask = 256;
constexpr std::size_t kRoutesOnPoolFrom = 16384;
// Likewise the route ends: a town's goods are three short sorted vectors,
// and even a hundred towns' ends are read in turn in a fraction of a
// millisecond, faster than the sleeping pool takes them.
constexpr std::size_t kEndsOnPoolFromEntries = 65536;

// Takes up to `amount` from the owner's balance; the amount taken.
std::int64_t withdraw(Accounts& accounts, const Owner& owner, std::int64_t amount) {
    const std::int64_t balance = balance_of(accounts, owner);
    const std::int64_t take = amount <= 0 ? 0 : std::clamp<std::int64_t>(balance, 0, amount);
    if (balance > 0) credit_account(accounts, owner, -take, false);
    return take;
}

std::uint64_t ceil_days(float ratio) {
    return std::max<std::uint64_t>(1, platform::saturating_cast<std::uint64_t>(std::ceil(ratio)));
}

// A. One trading hall, paid from public money, for every settlement large
// enough that has none.
void found_trading_halls(std::vector<Settlement>& settlements, const GoodSet& goods, const KindSet& kinds) {
    const auto hall = kinds.position(kHallKind);
    if (settlements.size() < 2 || !hall) return;
    const pellmark::BusinessKindDef& kind = kinds[*hall];
    for (Settlement& s : settlements) {
        if (s.population.citizens.size() < kTradingHallMinCitizens) continue;
        SettlementEconomy& economy = s.economy;
        const bool has_hall = std::ranges::any_of(economy.businesses, [&](const auto& b) { return b.second.kind == *hall; });
        if (has_hall || !business_id_left(economy)) continue;
        const Owner government = government_owner(s.id);
        const std::int64_t cost = kind.construction_cost_money;
        if (cost > 0) {
            const std::int64_t take = withdraw(economy.accounts, government, cost);
            if (take < cost) {
                credit_account(economy.accounts, government, take, false);
                continue;
            }
            economy.money_flows.trade_spent += cost;
        }
        std::vector<std::pair<std::uint64_t, float>> materials;
        for (const auto& [good, quantity] : kind.construction_cost_goods) {
            if (const auto g = goods.position(good)) materials.emplace_back(*g, quantity);
        }
        create_business(economy, *hall, government, std::move(materials), kind.construction_labor);
    }
}

// B. Every pair of settlements has a route; its open flag follows the treaty.
void refresh_routes(const std::vector<Settlement>& settlements, const DiplomacyState& diplomacy, TradeState& trade) {
    const auto treaty_open = [&](CivilisationId x, CivilisationId y) {
        const auto treaty = diplomacy.treaties.find(treaty_key(x, y));
        return treaty == diplomacy.treaties.end() || (!treaty->second.at_war && treaty->second.trade_access);
    };
    // Many pairs of towns share one pair of civilisations, whose treaty is
    // then looked up once (for a few hundred civilisations at most).
    constexpr std::size_t kMemoCivilisations = 256;
    std::size_t civs = 0;
    for (const Settlement& s : settlements) civs = std::max<std::size_t>(civs, std::size_t{s.civilisation} + 1);
    std::vector<std::int8_t> memo(civs <= kMemoCivilisations ? civs * civs : 0, -1);
    const auto open_between = [&](CivilisationId x, CivilisationId y) {
        if (memo.empty()) return treaty_open(x, y);
        std::int8_t& known = memo[std::size_t{x} * civs + y];
        if (known < 0) known = treaty_open(x, y) ? 1 : 0;
        return known == 1;
    };
    // The pairs come in key order, so the routes are walked alongside them.
    auto at = trade.routes.begin();
    for (std::size_t i = 0; i < settlements.size(); ++i) {
        for (std::size_t j = i + 1; j < settlements.size(); ++j) {
            const Settlement& a = settlements[i];
            const Settlement& b = settlements[j];
            const bool open = a.civilisation == b.civilisation || open_between(a.civilisation, b.civilisation);
            const std::uint32_t key = route_key(i, j);
            while (at != trade.routes.end() && at->first < key) ++at;
            if (at != trade.routes.end() && at->first == key) {
                at->second.open = open;
                ++at;
                continue;
            }
            const float distance = chunk_distance(a, b);
            // An insertion moves the entries after it, so the walk goes on from the new one.
            at = std::next(trade.routes.emplace_hint(
                at, key, TradeRoute{route_travel_days(distance), 0, key, a.id, b.id, distance, 0.0f, open}));
        }
    }
}

// C. Caravans due today unload at their buyer, in id order, and all leave
// the list in one pass afterwards: unloading reads no other caravan.
void deliver_shipments(std::vector<Settlement>& settlements, TradeState& trade, std::uint64_t today) {
    bool any = false;
    for (auto& [id, shipment] : trade.shipments) {
        if (shipment.arrival_day > today) continue;
        any = true;
        auto buyer = std::ranges::find(settlements, shipment.buyer, &Settlement::id);
        float carried = 0.0f;
        for (const auto& [good, quantity] : shipment.freight) {
            if (buyer != settlements.end()) buyer->economy.stocks[good] += quantity;
            carried += quantity;
        }
        if (auto route = trade.routes.find(shipment.route); route != trade.routes.end()) {
            route->second.volume += carried;
            route->second.value += shipment.price;
        }
        trade.deliveries.push_back(TradeRecord{std::move(shipment.freight), today, shipment.price,
                                               shipment.transport_cost, shipment.provisions, shipment.seller,
                                               shipment.buyer});
        while (trade.deliveries.size() > kDeliveryHistory) trade.deliveries.pop_front();
    }
    if (any) erase_if(trade.shipments, [&](const auto& entry) { return entry.second.arrival_day <= today; });
}

struct Candidate {
    std::size_t exporter = 0;
    std::size_t importer = 0;
    std::uint64_t good = 0;
    float quantity = 0.0f;
    float food_need = 0.0f;
    std::int64_t revenue = 0;
    std::uint64_t days = 0;
    std::uint64_t trip = 0;
    float score = 0.0f;
};

// A good the importer is short of, by at least the least need, and its shortage.
struct Want {
    std::uint64_t good = 0;
    float need = 0.0f;
};

// The settlement's wants in good order, food left out: departures change no
// shortage, so they hold for the whole step.
std::vector<Want> wants_of(const Settlement& s, std::uint64_t food, const GoodSet& goods) {
    std::vector<Want> out;
    out.reserve(s.economy.shortages.size());
    for (const auto& [g, shortage] : s.economy.shortages) {
        if (g >= goods.size()) break;
        if (g == food || shortage < kMinNeed) continue;
        out.push_back(Want{g, shortage});
    }
    return out;
}

// A route end as the step reads it: its trading hall workforce, its wants,
// its stocks and prices by good position, and the load its crew would carry
// of each good. Departures change no price, and a seller's stocks and loads
// are read back after each of its departures.
struct RouteEnd {
    std::uint16_t workforce = 0;
    std::vector<Want> wants;
    std::vector<float> stock;
    std::vector<float> price;
    // What a load depends on besides the good: the crew's capacity and the
    // town's people, who keep their own supply back.
    float capacity = 0.0f;
    float citizens = 0.0f;
    // A crew's speed from here, in cells a day: read once per town, not
    // from the town's culture for each of its routes.
    float speed = 0.0f;
    // The quantity of each good a crew would carry from here, or kNoLoad when
    // that is too little to leave: it depends on neither route nor buyer, so
    // it is worked out once per town rather than for every route and want.
    std::vector<float> load;
    // Bit sets by good position of the goods with a load and of the wants:
    // most directions have no good in both, which one AND of the words
    // tells without walking the wants.
    std::vector<std::uint64_t> loaded;
    std::vector<std::uint64_t> wanted;
    std::vector<std::uint32_t> want_at;  // by good position: its want's position
};

constexpr float kNoLoad = -1.0f;

void set_good_bit(std::vector<std::uint64_t>& bits, std::uint64_t g, bool on) {
    const std::uint64_t bit = std::uint64_t{1} << (g % 64);
    bits[g / 64] = on ? bits[g / 64] | bit : bits[g / 64] & ~bit;
}

bool shares_a_good(const RouteEnd& from, const RouteEnd& to) {
    const std::size_t words = std::min(from.loaded.size(), to.wanted.size());
    for (std::size_t i = 0; i < words; ++i) {
        if ((from.loaded[i] & to.wanted[i]) != 0) return true;
    }
    return false;
}

// Calls visit(w) for the position of every want the seller has a load of,
// in the wants' order (which is good order).
template <class Visit>
void for_each_loaded_want(const RouteEnd& from, const RouteEnd& to, Visit&& visit) {
    const std::size_t words = std::min(from.loaded.size(), to.wanted.size());
    for (std::size_t i = 0; i < words; ++i) {
        for (std::uint64_t both = from.loaded[i] & to.wanted[i]; both != 0; both &= both - 1) {
            visit(to.want_at[64 * i + static_cast<std::size_t>(std::countr_zero(both))]);
        }
    }
}

// A crew of the hall workforce, at least three strong, carries 12 each.
float crew_capacity(std::uint16_t workforce) {
    const auto crew = static_cast<float>(std::max<std::uint16_t>(workforce, 3));
    return crew * 12.0f;
}

float load_of(const RouteEnd& end, std::uint64_t g, const GoodSet& goods) {
    const pellmark::GoodDef& good = goods[g];
    const float surplus = std::max(0.0f, end.stock[g] - kStockDays * end.citizens * good.daily_demand_per_capita);
    const float bulk = std::max(good.transport_bulk, 0.1f);
    const float quantity = std::min(end.capacity / bulk, surplus);
    return bulk * quantity >= kMinLoad * end.capacity ? quantity : kNoLoad;
}

// The town's hall list when there is one still whole.
const TownHalls* whole_halls(std::span<const TownHalls> halls, std::size_t i, const Settlement& s) {
    return i < halls.size() && halls_still_whole(halls[i], s) ? &halls[i] : nullptr;
}

RouteEnd route_end(const Settlement& s, const TownHalls* known, std::uint64_t food, const GoodSet& goods,
                   const KindSet& kinds) {
    RouteEnd end;
    end.workforce = trading_hall_workforce(s, kinds, known);
    end.wants = wants_of(s, food, goods);
    const std::size_t words = (goods.size() + 63) / 64;
    end.wanted.assign(words, 0);
    end.want_at.assign(goods.size(), 0);
    for (std::size_t w = 0; w < end.wants.size(); ++w) {
        set_good_bit(end.wanted, end.wants[w].good, true);
        end.want_at[end.wants[w].good] = static_cast<std::uint32_t>(w);
    }
    end.stock.assign(goods.size(), 0.0f);
    for (const auto& [g, quantity] : s.economy.stocks) {
        if (g < goods.size()) end.stock[g] = quantity;
    }
    end.price.reserve(goods.size());
    for (std::uint64_t g = 0; g < goods.size(); ++g) end.price.push_back(goods[g].base_price);
    for (const auto& [g, price] : s.economy.prices) {
        if (g < goods.size()) end.price[g] = price;
    }
    if (end.workforce > 0) {
        const auto& v = s.culture.values;
        end.speed = (22.0f + 12.0f * (0.6f * v.openness + 0.4f * v.private_property)) * kCellsPerKm;
        end.capacity = crew_capacity(end.workforce);
        end.citizens = static_cast<float>(s.population.citizens.size());
        end.load.resize(goods.size());
        end.loaded.assign(words, 0);
        for (std::uint64_t g = 0; g < goods.size(); ++g) {
            end.load[g] = load_of(end, g, goods);
            set_good_bit(end.loaded, g, end.load[g] != kNoLoad);
        }
    }
    return end;
}

// The asked settlements' route ends. Each reads its town's stocks, prices
// and shortages, and its halls or all its businesses, which the town's own
// day left in another thread's cache, so once there are many entries to
// read the ends are read side by side, the towns with the most businesses
// first. Each task writes only its own end.
void read_route_ends(const std::vector<Settlement>& settlements, std::span<const TownHalls> halls,
                     std::span<const char> asked, std::uint64_t food, const GoodSet& goods, const KindSet& kinds,
                     std::span<RouteEnd> ends) {
    std::vector<std::size_t> jobs;
    std::vector<const TownHalls*> known(settlements.size(), nullptr);
    // Entries read: a town whose hall list is whole walks only its halls,
    // and every end reads its stocks, prices and shortages.
    std::size_t entries = 0;
    for (std::size_t i = 0; i < settlements.size(); ++i) {
        if (!asked[i]) continue;
        jobs.push_back(i);
        known[i] = whole_halls(halls, i, settlements[i]);
        const SettlementEconomy& e = settlements[i].economy;
        entries += (known[i] ? known[i]->halls.size() : e.businesses.size()) + e.stocks.size() + e.prices.size() +
                      e.shortages.size();
    }
    const auto read = [&](std::size_t i) { ends[i] = route_end(settlements[i], known[i], food, goods, kinds); };
    if (jobs.size() < 2 || entries < kEndsOnPoolFromEntries) {
        for (const std::size_t i : jobs) read(i);
        return;
    }
    std::ranges::stable_sort(jobs, [&](std::size_t a, std::size_t b) {
        return settlements[a].economy.businesses.size() > settlements[b].economy.businesses.size();
    });
    // The town with the most businesses has the longest end to read: it comes first.
    platform::caller_first(jobs.size(), [&](std::size_t k) { read(jobs[k]); });
}

// What every good on a direction shares: the crew's journey and its food.
struct Trip {
    std::uint64_t days = 0;
    std::uint64_t trip = 0;
    float food_need = 0.0f;
};

// None without a crew or without the food for the journey.
std::optional<Trip> trip_of(const RouteEnd& from, const TradeRoute& route, std::uint64_t food) {
    const std::uint16_t workforce = from.workforce;
    if (workforce == 0) return std::nullopt;
    const auto crew = static_cast<float>(std::max<std::uint16_t>(workforce, 3));
    const std::uint64_t days = ceil_days(route.distance / from.speed);
    const std::uint64_t trip = days > std::numeric_limits<std::uint64_t>::max() / 2
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : 2 * days;
    const float food_need = crew * static_cast<float>(trip) * 0.25f;
    if (!(from.stock[food] + kEpsilon >= food_need)) return std::nullopt;
    return Trip{days, trip, food_need};
}

// The shipment of one wanted good on the trip, when a full enough load pays.
std::optional<Candidate> shipment_of(const Trip& t, std::size_t exporter_at, std::size_t importer_at,
                                     const Want& want, const RouteEnd& from, const RouteEnd& to, std::uint64_t food) {
    const auto [g, need] = want;
    const float quantity = from.load[g];
    if (quantity == kNoLoad) return std::nullopt;
    const auto revenue = platform::round_to<std::int64_t>(quantity * to.price[g]);
    const float cost = quantity * from.price[g] + t.food_need * from.price[food] + static_cast<float>(t.trip);
    const float profit = static_cast<float>(revenue) - cost;
    if (profit < kMinMargin * cost) return std::nullopt;
    const float score = (need + 1.0f) * profit;
    return Candidate{exporter_at, importer_at, g, quantity, t.food_need, revenue, t.days, t.trip, score};
}

// Considers every good the importer wants from exporter to importer and
// keeps the best so far, and the position of its want.
void consider_direction(std::size_t exporter_at, std::size_t importer_at,
                        const RouteEnd& from, const RouteEnd& to, const TradeRoute& route, std::uint64_t food,
                        std::optional<Candidate>& best, bool* unordered = nullptr, std::size_t* best_want = nullptr) {
    // A want without a load makes no shipment.
    if (!shares_a_good(from, to)) return;
    const std::optional<Trip> t = trip_of(from, route, food);
    if (!t) return;
    for_each_loaded_want(from, to, [&](std::size_t w) {
        std::optional<Candidate> c = shipment_of(*t, exporter_at, importer_at, to.wants[w], from, to, food);
        if (!c) return;
        if (unordered != nullptr && std::isnan(c->score)) *unordered = true;
        if (!best || c->score > best->score) {
            best = c;
            if (best_want != nullptr) *best_want = w;
        }
    });
}

// Both directions of a route, the better kept.
std::optional<Candidate> best_on_route(std::size_t a, std::size_t b,
                                       std::span<const RouteEnd> ends, const TradeRoute& route, std::uint64_t food) {
    std::optional<Candidate> best;
    consider_direction(a, b, ends[a], ends[b], route, food, best);
    consider_direction(b, a, ends[b], ends[a], route, food, best);
    return best;
}

// What the choice between a route's two directions reads of each: its
// best score and the position of that want, whether it has one, and
// whether a score failed to compare. The chosen shipment is worked out
// again from the same ends.
struct DirectionScore {
    float score = 0.0f;
    std::uint32_t want = 0;
    bool found = false;
    bool unordered = false;
};

DirectionScore direction_score(std::size_t exporter, std::size_t importer,
                               std::span<const RouteEnd> ends, const TradeRoute& route, std::uint64_t food) {
    std::optional<Candidate> best;
    std::size_t want = 0;
    bool unordered = false;
    consider_direction(exporter, importer, ends[exporter], ends[importer], route, food, best, &unordered,
                       &want);
    return {best ? best->score : 0.0f, static_cast<std::uint32_t>(want), best.has_value(), unordered};
}

// D. On every open route without a caravan, the most profitable shipment leaves.
void dispatch_shipments(std::vector<Settlement>& settlements, std::span<const TownHalls> halls, const GoodSet& goods,
                        const KindSet& kinds, TradeState& trade, std::uint64_t today) {
    if (settlements.empty()) return;
    const auto food = goods.position(kFood);
    // Departures change neither businesses nor the settlement list, and each
    // route is visited once, so these lookups hold for the whole step.
    // The first settlement with an id, by id.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::size_t ids = 0;
    for (const Settlement& s : settlements) ids = std::max<std::size_t>(ids, std::size_t{s.id.value} + 1);
    std::vector<std::size_t> position(ids, kNone);
    for (std::size_t i = 0; i < settlements.size(); ++i) {
        std::size_t& at = position[settlements[i].id.value];
        if (at == kNone) at = i;
    }
    const auto position_of = [&](SettlementId id) { return id.value < ids ? position[id.value] : kNone; };
    std::vector<std::uint32_t> busy;
    busy.reserve(trade.shipments.size());
    for (const auto& [id, shipment] : trade.shipments) busy.push_back(shipment.route);
    std::ranges::sort(busy);

    struct Free {
        std::uint32_t key = 0;
        const TradeRoute* route = nullptr;
        std::size_t a = 0;
        std::size_t b = 0;
    };
    std::vector<Free> free;
    free.reserve(trade.routes.size());
    // Counted only for settlements on a free route: most days most routes are busy.
    std::vector<char> asked(settlements.size(), 0);
    // Routes and busy keys both ascend, so one walk of each finds the free routes.
    auto next_busy = busy.begin();
    for (const auto& [key, route] : trade.routes) {
        while (next_busy != busy.end() && *next_busy < key) ++next_busy;
        if (!route.open || (next_busy != busy.end() && *next_busy == key)) continue;
        const std::size_t from = position_of(route.from);
        const std::size_t to = position_of(route.to);
        if (from == kNone || to == kNone) continue;
        if (from == to) platform::fatal("trade route ends must be different settlements");
        free.push_back(Free{key, &route, from, to});
        asked[from] = 1;
        asked[to] = 1;
    }
    if (free.empty() || !food) return;
    // A few routes are worked out faster in turn than by waking the pool.
    const bool on_pool = free.size() >= kRoutesOnPoolFrom;
    const auto chunks = [&](std::size_t n, std::size_t grain, const auto& body) {
        if (on_pool) {
            platform::parallel_chunks(0, n, grain, body);
        } else {
            body(std::size_t{0}, n);
        }
    };
    std::vector<RouteEnd> ends(settlements.size());
    read_route_ends(settlements, halls, asked, *food, goods, kinds, ends);
    // Both directions' best shipments on every free route from the stocks as
    // they stand, on the pool. A departure changes only its seller's stocks,
    // which only the seller's own direction reads, so a direction whose
    // exporter has sold today is worked out again in its turn. Only the
    // scores are kept, two to a route: the turns read them one after the
    // other, and full shipments written on other threads would have to come
    // across to this one.
    const auto direction = [&](const Free& f, bool from_a) {
        return from_a ? direction_score(f.a, f.b, ends, *f.route, *food)
                      : direction_score(f.b, f.a, ends, *f.route, *food);
    };
    std::vector<DirectionScore> scores(2 * free.size());
    chunks(free.size(), kRoutesPerTask, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t r = lo; r < hi; ++r) {
            scores[2 * r] = direction(free[r], true);
            scores[2 * r + 1] = direction(free[r], false);
        }
    });
    std::vector<char> sold(settlements.size(), 0);

    for (std::size_t r = 0; r < free.size(); ++r) {
        const Free& f = free[r];
        const std::uint32_t key = f.key;
        DirectionScore& from_a = scores[2 * r];
        DirectionScore& from_b = scores[2 * r + 1];
        if (sold[f.a]) from_a = direction(f, true);
        if (sold[f.b]) from_b = direction(f, false);
        std::optional<Candidate> best;
        if (from_a.unordered || from_b.unordered) {
            // A NaN score orders nothing: the route is scanned as one.
            best = best_on_route(f.a, f.b, ends, *f.route, *food);
        } else if (from_a.found || from_b.found) {
            // As one scan of both directions keeps the first of the highest
            // scores, b to a wins only when strictly better.
            const bool b_wins = !from_a.found || (from_b.found && from_b.score > from_a.score);
            const std::size_t exporter = b_wins ? f.b : f.a;
            const std::size_t importer = b_wins ? f.a : f.b;
            const std::optional<Trip> t = trip_of(ends[exporter], *f.route, *food);
            const std::uint32_t want = (b_wins ? from_b : from_a).want;
            if (t && want < ends[importer].wants.size()) {
                best = shipment_of(*t, exporter, importer, ends[importer].wants[want], ends[exporter],
                                   ends[importer], *food);
            }
        }
        if (!best) continue;

        Settlement& seller = settlements[best->exporter];
        Settlement& buyer = settlements[best->importer];
        const Owner seller_gov = government_owner(seller.id);
        const Owner buyer_gov = government_owner(buyer.id);
        const std::int64_t price = best->revenue;
        const auto transport = static_cast<std::int64_t>(
            std::min<std::uint64_t>(best->trip, std::numeric_limits<std::int64_t>::max()));

        const std::int64_t take_b = withdraw(buyer.economy.accounts, buyer_gov, price);
        if (take_b < price) {
            credit_account(buyer.economy.accounts, buyer_gov, take_b, false);
            continue;
        }
        const std::int64_t take_s = withdraw(seller.economy.accounts, seller_gov, transport);
        const auto refund = [&] {
            credit_account(buyer.economy.accounts, buyer_gov, take_b, false);
            credit_account(seller.economy.accounts, seller_gov, take_s, false);
        };
        if (take_s < transport) {
            refund();
            continue;
        }
        sold[best->exporter] = 1;
        float& food_stock = seller.economy.stocks[*food];
        const float food_taken = std::min(food_stock, best->food_need);
        food_stock -= food_taken;
        float& goods_stock = seller.economy.stocks[best->good];
        const float goods_taken = std::min(goods_stock, best->quantity);
        goods_stock -= goods_taken;
        const bool short_load = food_taken + kEpsilon < best->food_need || goods_taken <= 0.0f;
        if (short_load) {
            refund();
            seller.economy.stocks[*food] += food_taken;
            seller.economy.stocks[best->good] += goods_taken;
        }
        RouteEnd& sold_from = ends[best->exporter];
        sold_from.stock[*food] = seller.economy.stocks[*food];
        sold_from.stock[best->good] = seller.economy.stocks[best->good];
        sold_from.load[best->good] = load_of(sold_from, best->good, goods);
        set_good_bit(sold_from.loaded, best->good, sold_from.load[best->good] != kNoLoad);
        if (short_load) continue;
        credit_account(seller.economy.accounts, seller_gov, take_b, true);
        buyer.economy.money_flows.trade_paid += take_b;
        seller.economy.money_flows.trade_spent += take_s;
        seller.economy.money_flows.trade_received += take_b;
        const std::uint64_t id = trade.next_shipment_id++;
        trade.shipments.emplace(id, Shipment{{{best->good, goods_taken}}, id, today, today + best->days, take_b, take_s,
                                             key, food_taken, seller.id, buyer.id});
    }
}

// E. The route tallies fade.
void decay_routes(TradeState& trade) {
    for (auto& [key, route] : trade.routes) {
        route.volume *= kDecay;
        route.value = platform::round_to<std::int64_t>(static_cast<float>(route.value) * kDecay);
    }
}

}  // namespace

std::uint64_t route_travel_days(float distance) { return ceil_days(distance / kRouteDaysPerDistance); }

TownHalls town_halls(const Settlement& settlement, const KindSet& kinds) {
    const SettlementEconomy& economy = settlement.economy;
    TownHalls out{settlement.id, economy.businesses.size(), economy.next_business_id, {}};
    if (const auto hall = kinds.position(kHallKind)) {
        for (const auto& [id, business] : economy.businesses) {
            if (business.kind == *hall) out.halls.push_back(id);
        }
    }
    return out;
}

bool halls_still_whole(const TownHalls& known, const Settlement& settlement) {
    return known.settlement == settlement.id && known.businesses == settlement.economy.businesses.size() &&
           known.next_business_id == settlement.economy.next_business_id;
}

std::uint16_t trading_hall_workforce(const Settlement& settlement, const KindSet& kinds, const TownHalls* known) {
    // Kind ids are unique, so the hall kind is one position: compared by
    // index, a town's daily count reads no kind names.
    const auto hall = kinds.position(kHallKind);
    if (!hall) return 0;
    std::uint16_t total = 0;
    if (known != nullptr && halls_still_whole(*known, settlement)) {
        for (const BusinessId id : known->halls) {
            const auto business = settlement.economy.businesses.find(id);
            if (business == settlement.economy.businesses.end() || business->second.kind != *hall ||
                !is_operating(business->second)) {
                continue;
            }
            total = static_cast<std::uint16_t>(total + business->second.workers.size());
        }
        return total;
    }
    for (const auto& [id, business] : settlement.economy.businesses) {
        // The kind first: it lies at the front of the business, where a walk
        // of a big town's businesses reads one line of each.
        if (business.kind != *hall || !is_operating(business)) continue;
        total = static_cast<std::uint16_t>(total + business.workers.size());
    }
    return total;
}

void run_trade(std::vector<Settlement>& settlements, const DiplomacyState& diplomacy, const GoodSet& goods,
               const KindSet& kinds, TradeState& trade, std::uint64_t today, std::span<const TownHalls> halls) {
    found_trading_halls(settlements, goods, kinds);
    refresh_routes(settlements, diplomacy, trade);
    deliver_shipments(settlements, trade, today);
    dispatch_shipments(settlements, halls, goods, kinds, trade, today);
    decay_routes(trade);
}

}  // namespace halvane
