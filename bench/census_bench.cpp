// A census of a grown world, read without the window: the viewer's default
// world of a seed (16000 x 16000 chunks from the 1200 generation grid, 6
// settlements, the world's seed seeding the engine), and every 25 years one
// block of lines: per settlement its people, households, unhoused, the
// employed share of the adults, treasury and public spending, businesses by
// kind, the common store's goods and its deliveries by trade since the last
// census; then the wars with their exhaustion, the towns on each side and
// what those towns would plan against the other side today, the treaties
// that are no longer the open default, and the wars, peace and battles since
// the last census.
//
// Every day of the run is watched as well: how long a war has gone on with a
// side that has no settlement with people, and how soon after a peace
// between the same two civilisations a war was declared again. The last
// line of each census sums them up.
//
// Log lines of level ERROR (or what TARNHOLLOW_LOG asks for) are printed
// among the census lines, as the viewer would.
//   census_bench --benchmark_filter='BM_Census/seed:5/'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/settlement/summary.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "halvane/src/lib/trade/trade.hpp"
#include "halvane/src/lib/warfare/campaigns.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace halvane;

// Every year is 365 days with no leap days, so day / kYear gives the year directly and a census
// every 25 years falls every 25 * 365 = 9125 days.
constexpr std::uint64_t kYear = 365;
constexpr std::uint64_t kEveryYears = 25;
constexpr std::uint64_t kPeaceMemoryDays = 365;

using Pair = std::pair<CivilisationId, CivilisationId>;  // lower, higher

// An id beyond the civilisation list gets a numbered name instead of an out-of-range read, so a
// census line can still be printed for it.
std::string civ_name(const HalvaneEngine& engine, CivilisationId id) {
    return id < engine.civilisations.size() ? engine.civilisations[id].name : fmt::format("civilisation {}", id);
}

std::string pair_name(const HalvaneEngine& engine, Pair p) {
    return fmt::format("{} ({}) vs {} ({})", civ_name(engine, p.first), p.first, civ_name(engine, p.second), p.second);
}

// Settlements by civilisation: all of them, or those with people.
std::map<CivilisationId, std::uint64_t> towns_of(const HalvaneEngine& engine, bool with_people) {
    // A civilisation without a matching settlement gets no entry at all, not a zero one. Look it
    // up through count_of, which turns the missing entry into 0.
    std::map<CivilisationId, std::uint64_t> out;
    for (const Settlement& s : engine.settlements) {
        if (!with_people || !s.population.citizens.empty()) ++out[s.civilisation];
    }
    return out;
}

// Uses find because the map is const and because a lookup must not add entries. A result of 0 is
// what marks a side as dead in see_day.
std::uint64_t count_of(const std::map<CivilisationId, std::uint64_t>& m, CivilisationId c) {
    const auto it = m.find(c);
    return it == m.end() ? 0 : it->second;
}

// What the daily watch sees between two censuses and over the whole run.
struct Watch {
    // Overwritten by each new declaration and not erased at peace, so it is meaningful only for
    // pairs whose treaty is at war now. print_census looks it up for those alone.
    std::map<Pair, std::uint64_t> war_since;        // day of the declaration
    // Holds an entry only while the pair is at war with a side that has no people. see_day erases
    // it as soon as either condition ends, so a later spell starts counting from zero.
    std::map<Pair, std::uint64_t> side_dead_since;  // first day a side had no one
    // Keeps the latest peace of each pair for the rest of the run, so a redeclaration is measured
    // from it however many years later it comes.
    std::map<Pair, std::uint64_t> last_peace;
    std::uint64_t longest_dead_side_war = 0;
    std::uint64_t declared_within_year = 0;
    std::uint64_t declared_within_5_days = 0;
    // UINT64_MAX means that no redeclaration has been seen yet. It lets std::min work without a
    // special first case, and print_census shows it as "-".
    std::uint64_t soonest_redeclaration = UINT64_MAX;
    // Days the full event queue reaches back, at its shortest.
    std::uint64_t shortest_event_memory = UINT64_MAX;
    // Since the last census.
    std::uint64_t declared = 0;
    // This count, declared, battles, imports and exports are set back at the end of print_census.
    // The records above them run over the whole simulation.
    std::uint64_t peace = 0;
    std::uint64_t battles = 0;
    std::optional<std::uint64_t> last_battle;
    std::map<SettlementId, std::uint64_t> imports;
    std::map<SettlementId, std::uint64_t> exports;
    std::map<SettlementId, std::int64_t> treasury_before;  // at the last census

    // Adds one simulated day to the totals. It must run exactly once after each single day step: a
    // second call on the same day would count its events and deliveries twice, and a skipped day
    // would never be counted, because only entries stamped with the current day are read.
    void see_day(const HalvaneEngine& engine) {
        const std::uint64_t today = engine.day;
        const auto& events = engine.diplomacy.recent_events;
        // Walks from the newest event backwards and stops at the first one from another day, so
        // the cost depends on today's events and not on the length of the queue. This relies on
        // events being appended in day order.
        for (auto it = events.rbegin(); it != events.rend() && it->day == today; ++it) {
            const DiplomaticEvent& e = *it;
            // Both directions of an event must give the same key, otherwise a peace offered by one
            // side would not be found when the other side declares war.
            const Pair p = treaty_key(e.actor_civilisation, e.target_civilisation);
            switch (e.kind.tag) {
                case DiplomaticEventTag::WarDeclared: {
                    ++declared;
                    war_since[p] = today;
                    if (const auto peace_day = last_peace.find(p); peace_day != last_peace.end()) {
                        // A peace on day 1000 and a war on day 1004 give 4, which counts both
                        // within the year and within 5 days. A war on day 1365 gives 365 and
                        // counts in neither, since the year's limit is exclusive while the 5-day
                        // limit is inclusive.
                        const std::uint64_t after = today - peace_day->second;
                        soonest_redeclaration = std::min(soonest_redeclaration, after);
                        if (after < kPeaceMemoryDays) ++declared_within_year;
                        if (after <= 5) ++declared_within_5_days;
                    }
                    break;
                }
                case DiplomaticEventTag::PeaceMade:
                    ++peace;
                    last_peace[p] = today;
                    break;
                case DiplomaticEventTag::BattleResolved:
                    ++battles;
                    last_battle = std::max(last_battle.value_or(0), today);
                    break;
                default: break;
            }
        }
        for (auto it = engine.trade.deliveries.rbegin();
             it != engine.trade.deliveries.rend() && it->delivered_day == today; ++it) {
            // Counts deliveries, not quantities: one delivery adds one to its buyer's imports and
            // one to its seller's exports, whatever its size.
            ++imports[it->buyer];
            ++exports[it->seller];
        }
        // Until the queue is full, the age of its front only tells when the first event happened.
        // Once it is full, that age is how far back the history reaches: a front from day 9000
        // seen on day 9125 gives 125 days.
        if (events.size() >= kRecentEventCapacity) {
            shortest_event_memory = std::min(shortest_event_memory, today - events.front().day);
        }
        const auto living = towns_of(engine, true);
        for (const auto& [key, flags] : engine.diplomacy.treaties) {
            // A side is dead when none of its settlements has a citizen, so a civilisation whose
            // empty towns are still in the list counts as dead too.
            const bool dead_side = flags.at_war && (count_of(living, key.first) == 0 || count_of(living, key.second) == 0);
            if (!dead_side) {
                side_dead_since.erase(key);
                continue;
            }
            // try_emplace stores today only if the pair has no entry and otherwise leaves the
            // first day alone. A side empty since day 500 gives 120 on day 620. The span starts
            // when the side was first seen empty during the war, not at the declaration.
            const std::uint64_t since = side_dead_since.try_emplace(key, today).first->second;
            longest_dead_side_war = std::max(longest_dead_side_war, today - since);
        }
    }
};

// Splits the goods into those in stock and those at zero or below. With 3.5 of one good and none
// of another the text reads "store: first 3.5 | none of: second". Every piece brings its own
// leading space, so the parts join without separators.
std::string goods_text(const SettlementSummary& s) {
    std::string held;
    std::string empty;
    for (const auto& [name, quantity] : s.stock_by_good) {
        if (quantity > 0.0f) {
            held += fmt::format(" {} {:.1f}", name, quantity);
        } else {
            empty += fmt::format(" {}", name);
        }
    }
    return fmt::format("store:{}{}", held.empty() ? " nothing" : held, empty.empty() ? "" : " | none of:" + empty);
}

std::string property_text(const Institutions& i) {
    switch (i.property) {
        case PropertyRegime::Private: return "private property";
        case PropertyRegime::Communal: return "communal property";
        case PropertyRegime::StateOwned: return "state property";
    }
    // Reached only for a value outside the enumerators. Leaving out a default label lets the
    // compiler warn when a new regime is added without a text here; labour_text does the same.
    return "property ?";
}

std::string labour_text(const Institutions& i) {
    switch (i.labor) {
        case LaborRegime::FreeWage: return "free wage labour";
        case LaborRegime::Corvee: return "corvee labour";
        case LaborRegime::Communal: return "communal labour";
    }
    return "labour ?";
}

// Prints one census block and then starts the next counting period in the watch. It has to follow
// see_day for the same day, or that day's events would fall into the following period.
void print_census(HalvaneEngine& engine, Watch& watch, std::uint64_t seed) {
    const std::uint64_t today = engine.day;
    std::uint64_t people = 0;
    std::uint64_t dead = 0;
    for (const Settlement& s : engine.settlements) {
        people += s.population.citizens.size();
        // The bool adds 1 for a settlement without citizens and 0 otherwise.
        dead += s.population.citizens.empty();
    }
    fmt::print("== seed {} year {} (day {}): {} settlements ({} without people), {} people, {} civilisations\n", seed,
               today / kYear, today, engine.settlements.size(), dead, people, engine.civilisations.size());
    for (const Settlement& s : engine.settlements) {
        const SettlementSummary m = summarize_settlement(s, today, *engine.goods, *engine.business_kinds);
        // A settlement without adults, such as a dead one, shows 0% instead of dividing by zero.
        const double employed = m.adults == 0 ? 0.0 : 100.0 * static_cast<double>(m.employed) / static_cast<double>(m.adults);
        fmt::print(
            "#{} {}{}: people {} (adults {}), households {} ({} short of housing), unhoused {}, employed {} = {:.0f}% "
            "of adults, treasury {} ({:+} since the last census), public spending {}, food deficit {:.1f}, hungry households {}, loans {}, "
            "operational {}, building {}, damaged {}, imports {}, exports {}\n",
            s.id.value, civ_name(engine, s.civilisation), m.population == 0 ? " [DEAD]" : "", m.population, m.adults,
            m.households, m.short_housed_households, m.people_unhoused, m.employed, employed, m.treasury,
            m.treasury - watch.treasury_before[s.id], m.public_spending, m.food_deficit, m.hungry_households, m.active_loans, m.operational_businesses,
            m.businesses_in_construction, m.damaged_businesses, watch.imports[s.id], watch.exports[s.id]);
        // Must come after the print above, which subtracts the old value. At the first census the
        // map supplies 0, so the change shown is the whole treasury.
        watch.treasury_before[s.id] = m.treasury;
        // The median and richest figures below need this list in ascending order. For an even
        // count the upper middle is taken: 1, 2, 8, 9 has index 4 / 2 = 2 and gives 8. An empty
        // list prints 0 for both.
        const std::vector<std::int64_t>& balances = m.household_balances;
        fmt::print("   {}, {}, household money: median {}, richest {}, {} poor, debt {}; trading hall workers {}\n",
                   property_text(s.institutions), labour_text(s.institutions),
                   balances.empty() ? 0 : balances[balances.size() / 2], balances.empty() ? 0 : balances.back(),
                   m.poor_households, m.household_debt, trading_hall_workforce(s, *engine.business_kinds));
        std::string kinds;
        for (const auto& [kind, n] : m.businesses_by_kind) kinds += fmt::format(" {} {}", kind, n);
        fmt::print("   businesses:{}\n   {}\n", kinds.empty() ? " none" : kinds, goods_text(m));
        std::string building;
        for (const auto& [id, b] : s.economy.businesses) {
            // Only businesses with a construction record are listed, which can include ruins;
            // those are marked as such.
            if (!b.construction) continue;
            std::string due;
            for (const auto& [good, quantity] : b.construction->materials_due) {
                // Materials with nothing left to deliver are skipped, so "waiting for" appears
                // only when something is still due.
                if (quantity > 0.0f) due += fmt::format(" {} {:.1f}", (*engine.goods)[good].id, quantity);
            }
            building += fmt::format(" {}{} (labour {:.1f} of {:.1f}{}{})", (*engine.business_kinds)[b.kind].id,
                                    b.ruined ? " ruin" : "", b.construction->labor_done,
                                    b.construction->labor_required, due.empty() ? "" : ", waiting for", due);
        }
        if (!building.empty()) fmt::print("   under construction:{}\n", building);
    }
    const auto living = towns_of(engine, true);
    const auto towns = towns_of(engine, false);
    // What each settlement with people would plan today: by (its
    // civilisation, the target's), or by its civilisation alone without a target.
    std::map<std::pair<CivilisationId, CivilisationId>, std::map<PlanOutcome, std::uint64_t>> plans;
    std::map<CivilisationId, std::uint64_t> without_target;
    {
        WarContext war{engine.day, engine.settlements, engine.diplomacy, *engine.goods, *engine.business_kinds,
                       engine.civilisations};
        for (const Settlement& s : engine.settlements) {
            // Empty settlements plan nothing, and the civilisation id is checked because it
            // indexes the civilisation list just below.
            if (s.population.citizens.empty() || s.civilisation >= engine.civilisations.size()) continue;
            const AttackPlan plan = attack_plan(engine.warfare, war, engine.civilisations[s.civilisation], s);
            // Without a target there is no opposing civilisation to file the plan under, so it is
            // counted by the planner's civilisation alone.
            if (plan.outcome == PlanOutcome::NoTarget) {
                ++without_target[s.civilisation];
                continue;
            }
            const Settlement* target = find_settlement(engine.settlements, plan.order.target);
            if (target) ++plans[{s.civilisation, target->civilisation}][plan.outcome];
        }
    }
    // The first four counts concern this opponent only, but "without a target" covers all towns of
    // the civilisation, so the same number repeats in each of its wars.
    const auto plans_text = [&](CivilisationId by, CivilisationId against) {
        const auto it = plans.find({by, against});
        const auto count = [&](PlanOutcome o) {
            // The typed zero matters: a plain 0 would deduce int here and conflict with the other
            // return of the lambda.
            if (it == plans.end()) return std::uint64_t{0};
            const auto n = it->second.find(o);
            return n == it->second.end() ? 0 : n->second;
        };
        return fmt::format("{} could attack, {} too weak, {} without free troops, {} marching, {} without a target",
                           count(PlanOutcome::Attack), count(PlanOutcome::TooWeak), count(PlanOutcome::NoForce),
                           count(PlanOutcome::AlreadyMarching), count_of(without_target, by));
    };
    std::uint64_t wars = 0;
    for (const auto& [key, flags] : engine.diplomacy.treaties) {
        if (!flags.at_war) continue;
        ++wars;
        // Exhaustion is stored per direction, so (a, b) and (b, a) are separate entries, unlike
        // the ordered treaty keys. No entry reads as 0.
        const auto exhaustion = [&](CivilisationId a, CivilisationId b) {
            const auto it = engine.warfare.war_exhaustion.find({a, b});
            return it == engine.warfare.war_exhaustion.end() ? 0.0f : it->second;
        };
        const auto since = watch.war_since.find(key);
        fmt::print("war {} since day {}: exhaustion {:.2f} / {:.2f}, towns {} / {}, with people {} / {}\n",
                   pair_name(engine, key),
                   since == watch.war_since.end() ? std::string("?") : std::to_string(since->second),
                   exhaustion(key.first, key.second), exhaustion(key.second, key.first), count_of(towns, key.first),
                   count_of(towns, key.second), count_of(living, key.first), count_of(living, key.second));
        fmt::print("   towns of {}: {}; of {}: {}\n", key.first, plans_text(key.first, key.second), key.second,
                   plans_text(key.second, key.first));
    }
    // Treaties that differ from the open default of a first meeting.
    for (const auto& [key, flags] : engine.diplomacy.treaties) {
        if (flags.at_war || flags == TreatyFlags{}) continue;
        fmt::print("treaty {}: trade {}, borders {}{}{}\n", pair_name(engine, key), flags.trade_access ? "open" : "closed",
                   flags.open_borders ? "open" : "closed", flags.defensive_pact ? ", defensive pact" : "",
                   flags.non_aggression_pact ? ", non-aggression pact" : "");
    }
    fmt::print(
        "{} wars, {} campaigns in transit; since the last census {} declared, {} peace made, {} battles (last on day "
        "{})\n",
        wars, engine.warfare.campaigns.size(), watch.declared, watch.peace, watch.battles,
        watch.last_battle ? std::to_string(*watch.last_battle) : std::string("-"));
    fmt::print(
        "watch: longest war with a side without people {} days; wars declared within {} days of a peace between the "
        "pair {} (within 5 days {}, soonest after {} days); the full event queue reached back {} days at the "
        "least\n",
        watch.longest_dead_side_war, kPeaceMemoryDays, watch.declared_within_year, watch.declared_within_5_days,
        watch.soonest_redeclaration == UINT64_MAX ? std::string("-") : std::to_string(watch.soonest_redeclaration),
        watch.shortest_event_memory == UINT64_MAX ? std::string("-") : std::to_string(watch.shortest_event_memory));
    // Pushes the block out at once, so a long run redirected to a file shows each census when it
    // is taken.
    std::fflush(stdout);
    // last_battle is left alone, so the day shown may lie before the previous census when this
    // period had no battles.
    watch.declared = watch.peace = watch.battles = 0;
    watch.imports.clear();
    watch.exports.clear();
}

void install_logging() {
    // The static initialiser runs once per process, however many seed and year combinations call
    // this function.
    static const bool installed = [] {
        const char* directives = std::getenv("TARNHOLLOW_LOG");
        platform::log::install_subscriber(
            {platform::log::Filter::from_value(directives ? directives : "error"), false, false});
        return true;
    }();
    (void)installed;
}

void BM_Census(benchmark::State& state) {
    const auto seed = static_cast<std::uint64_t>(state.range(0));
    const auto years = static_cast<std::uint64_t>(state.range(1));
    const auto threads = static_cast<int>(state.range(2));
    install_logging();
    // Generated before the timing loop and always on 8 threads; the threads argument governs only
    // the founding and the simulation.
    const auto world = platform::with_threads(8, [seed] { return testing::generated_world(16000, 1200, seed); });
    for (auto _ : state) {
        platform::with_threads(threads, [&] {
            HalvaneEngine engine = testing::founded_engine_on(world, 6, seed);
            Watch watch;
            for (std::uint64_t d = 1; d <= years * kYear; ++d) {
                // One day per step, because see_day reads only the current day's entries.
                step_days(engine, 1);
                watch.see_day(engine);
                // For 100 years the loop runs 36500 days and takes 4 censuses, the last on the
                // final day.
                if (d % (kEveryYears * kYear) == 0) print_census(engine, watch, seed);
            }
            state.counters["longest_dead_side_war_days"] = static_cast<double>(watch.longest_dead_side_war);
            state.counters["declared_within_year_of_peace"] = static_cast<double>(watch.declared_within_year);
        });
    }
}

BENCHMARK(BM_Census)
    ->ArgNames({"seed", "years", "threads"})
    ->ArgsProduct({benchmark::CreateDenseRange(1, 9, 1), {100, 300, 400}, {8}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
