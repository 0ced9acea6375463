#include "halvane/src/lib/engine/day_loop.hpp"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/engine/day_jobs.hpp"
#include "halvane/src/lib/settlement/day_update.hpp"
#include "halvane/src/lib/settlement/natural_sites.hpp"
#include "halvane/src/lib/trade/trade.hpp"
#include "platform/core_share.hpp"
#include "platform/crew.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

constexpr const char* kTarget = "halvane::lib::engine";
constexpr std::uint64_t kContactPeriod = 90;
constexpr std::uint64_t kDecayPeriod = 180;
constexpr std::uint64_t kContactMemoryDays = 365;
// Towns from this many citizens have their death trials' words worked out
// ahead, with room for this many more citizens.
constexpr std::size_t kStreamAheadFrom = 2048;
constexpr std::size_t kStreamAheadSpare = 64;

// A rough measure of a settlement's day, only to order and group the work,
// in units of about a citizen's share of a day. A town's day costs a fixed
// amount besides what it holds, and a survey day far more than any other
// while the survey has kinds left to scan. Surveys come every thirty days
// for good, but a town's kinds are all complete within its first half
// year: counted at full weight, their empty survey days spread light
// phases over the crew (a young world's first decades ran a third slower so).
constexpr std::size_t kTownDayWeight = 384;
constexpr std::size_t kSurveyDayWeight = std::size_t{1} << 14;
// Towns are gathered into jobs of about this weight (some hundred
// microseconds on one core): less is not worth waking a thread for.
constexpr std::size_t kJobWeight = 4096;
// A phase lighter than this in all runs as one job, on the thread that
// carries the days. Spread, each town's day runs on whichever thread comes
// and reads its town from another core's cache: on eight virtual cores a
// world of 13 towns (a phase of about 20 000) spent twice the processor
// time spread as on one thread, for no more speed, and phases up to this
// weight gained at most a fifth in speed for twice the processor time.
constexpr std::size_t kSpreadFrom = 32768;
// While other programs keep cores busy each of our threads gets only part
// of a core, and a phase run as one job runs at that part's speed: phases
// spread from half the weight then (beside one busy process per core, 200
// years of a world that reaches 21 towns ran a third faster so).
constexpr std::size_t kSpreadFromShared = 16384;

std::size_t day_weight(const Settlement& s, std::uint64_t day, std::size_t kinds) {
    const bool surveys = day >= s.next_survey_day && survey_has_work(s, kinds);
    return kTownDayWeight + s.population.citizens.size() + s.population.households.size() +
           4 * s.economy.businesses.size() + (surveys ? kSurveyDayWeight : 0);
}

// One day's settlement phase: every settlement's day, the heaviest started
// first (the biggest town's day bounds the phase, so it must not wait
// behind small ones while the rest fill the other threads), light towns
// gathered into shared jobs (day_jobs.hpp), and what the jobs leave for the
// passes after the phase. Each day depends only on its settlement and its
// position in the list, so neither the order nor the grouping changes any
// result.
//
// Each job also lists its town's trading halls while the town's businesses
// are still in that thread's cache: trade reads them after the day's other
// passes, and a walk of a big town's businesses from another thread would
// otherwise run alone.
struct SettlementPhase {
    std::uint64_t day = 0;
    std::vector<std::size_t> order;  // positions, heaviest first
    std::vector<std::size_t> weight;
    std::vector<std::size_t> ordered_weight;  // weight of order[k]
    std::vector<std::size_t> bounds;          // job j: order[bounds[j]] to order[bounds[j + 1] - 1]
    std::vector<TownHalls> halls;
    // While the biggest town's day runs, a job works out the words its death
    // trials will read: the first of its day's stream, two for each citizen.
    // Whether they are ready in time changes only the time taken.
    StreamAhead ahead;
    bool work_ahead = false;
    std::size_t big_citizens = 0;

    std::size_t jobs() const { return bounds.size() - 1 + (work_ahead ? 1 : 0); }
};

void plan_phase(SettlementPhase& phase, const HalvaneEngine& engine) {
    const std::uint64_t d = engine.day;
    if (platform::log::enabled(platform::log::Level::Debug, kTarget)) {
        platform::log::debug(kTarget, fmt::format("Stepping HalvaneEngine, days {}..{}", d, d + 1));
    }
    const std::span<const Settlement> all(engine.settlements);
    phase.day = d;
    phase.order.resize(all.size());
    phase.weight.resize(all.size());
    std::iota(phase.order.begin(), phase.order.end(), std::size_t{0});
    const std::size_t kinds = engine.business_kinds->size();
    for (std::size_t i = 0; i < all.size(); ++i) phase.weight[i] = day_weight(all[i], d, kinds);
    std::stable_sort(phase.order.begin(), phase.order.end(),
                     [&](std::size_t a, std::size_t b) { return phase.weight[a] > phase.weight[b]; });
    phase.ordered_weight.resize(all.size());
    for (std::size_t k = 0; k < all.size(); ++k) phase.ordered_weight[k] = phase.weight[phase.order[k]];
    phase.bounds =
        group_day_jobs(phase.ordered_weight, kJobWeight, platform::cores_shared() ? kSpreadFromShared : kSpreadFrom);
    phase.halls.assign(all.size(), TownHalls{});
    phase.big_citizens = all.empty() ? 0 : all[phase.order[0]].population.citizens.size();
    phase.work_ahead = platform::pool_threads() > 1 && phase.big_citizens >= kStreamAheadFrom;
    phase.ahead.ready.store(false, std::memory_order_relaxed);
}

// Job k of the phase: the heaviest days first, then the words ahead when
// they are worked out, then the other days.
void run_phase_job(SettlementPhase& phase, HalvaneEngine& engine, std::size_t k) {
    const std::span<Settlement> all(engine.settlements);
    const std::size_t extra = phase.work_ahead ? 1 : 0;
    if (phase.work_ahead && k == 1) {
        SimRng rng = sim_rng(settlement_day_seed(phase.day, phase.order[0], engine.seed));
        phase.ahead.words.resize(2 * (phase.big_citizens + kStreamAheadSpare));
        for (std::uint32_t& w : phase.ahead.words) w = rng.stream.next_u32();
        phase.ahead.ready.store(true, std::memory_order_release);
        return;
    }
    const std::size_t job = k == 0 ? 0 : k - extra;
    for (std::size_t p = phase.bounds[job]; p < phase.bounds[job + 1]; ++p) {
        const std::size_t i = phase.order[p];
        settlement_day_job(all.subspan(i, 1), i, phase.day, engine, p == 0 && phase.work_ahead ? &phase.ahead : nullptr);
        phase.halls[i] = town_halls(all[i], *engine.business_kinds);
    }
}

// The passes after the settlement phase, in their fixed order, alone.
void run_civilisation_passes(HalvaneEngine& engine, const SettlementPhase& phase) {
    engine.day = phase.day + 1;
    const std::uint64_t t = engine.day;
    if (t % kContactPeriod == 0) scan_contacts(engine, t);
    run_diplomacy(engine.settlements, engine.diplomacy, t);
    if (t % kDecayPeriod == 0) decay_relations(engine.diplomacy);
    run_warfare(engine.warfare, t, engine.settlements, engine.diplomacy, *engine.goods, *engine.business_kinds,
                engine.civilisations);
    run_colonization(engine.colonisation, t, engine.settlements, engine.civilisations, engine.diplomacy, *engine.world,
                     *engine.goods, *engine.business_kinds, engine.seed);
    run_trade(engine.settlements, engine.diplomacy, *engine.goods, *engine.business_kinds, engine.trade, t,
              phase.halls);
}

}  // namespace

void settlement_day_job(std::span<Settlement> share, std::size_t first, std::uint64_t day, const HalvaneEngine& engine,
                        const StreamAhead* ahead) {
    for (std::size_t k = 0; k < share.size(); ++k) {
        SimRng rng = sim_rng(settlement_day_seed(day, first + k, engine.seed));
        settlement_day_update(share[k], day, rng, *engine.goods, *engine.business_kinds, *engine.world,
                              k == 0 ? ahead : nullptr);
    }
}

// The days as rounds of the crew: each day's settlement phase, then its
// civilisation passes on whichever thread ended the phase's last job, which
// goes straight on to the next day's phase. A thread that the machine has
// taken away therefore holds up the day only while it runs a job.
void step_days(HalvaneEngine& engine, std::uint64_t days) {
    if (days == 0) return;
    const platform::CrewScope crew(platform::pool_threads());
    SettlementPhase phase;
    std::uint64_t left = days;
    plan_phase(phase, engine);
    platform::crew_rounds(
        phase.jobs(), [&](std::size_t k) { run_phase_job(phase, engine, k); },
        [&] {
            run_civilisation_passes(engine, phase);
            if (--left == 0) return platform::kNoMoreRounds;
            plan_phase(phase, engine);
            return phase.jobs();
        });
}

std::vector<Contact> contact_candidates(const HalvaneEngine& engine, std::uint64_t today) {
    const auto& list = engine.settlements;
    std::vector<Contact> out;
    for (const Civilisation& civ : engine.civilisations) {
        const CivilisationId c = civ.civilisation_id;
        std::optional<std::size_t> capital;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].civilisation == c && (!capital || list[i].id < list[*capital].id)) capital = i;
        }
        if (!capital) continue;
        std::optional<std::size_t> neighbour;
        std::int64_t best = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].civilisation == c) continue;
            const std::int64_t dist = squared_chunk_distance(list[*capital], list[i]);
            if (!neighbour || dist < best) {
                neighbour = i;
                best = dist;
            }
        }
        if (!neighbour) continue;
        const SettlementRelation seen = settlement_relation_view(engine.diplomacy, list[*capital], list[*neighbour]);
        if (seen.last_contact) {
            const std::uint64_t l = *seen.last_contact;
            const std::uint64_t since = l > today ? 0 : today - l;
            if (since < kContactMemoryDays) continue;
        }
        out.push_back(Contact{c, *capital, *neighbour});
    }
    return out;
}

void scan_contacts(HalvaneEngine& engine, std::uint64_t today) {
    for (const Contact& contact : contact_candidates(engine, today)) {
        const Civilisation& civ = engine.civilisations[contact.civilisation];
        const Settlement& capital = engine.settlements[contact.capital];
        const Settlement& neighbour = engine.settlements[contact.neighbour];
        const auto action = choose_action(engine.diplomacy, civ.civilisation_id, civ.culture, capital, neighbour, today);
        if (action) engine.diplomacy.pending_actions.push_back(PendingAction{*action, capital.id, neighbour.id});
    }
}

}  // namespace halvane
