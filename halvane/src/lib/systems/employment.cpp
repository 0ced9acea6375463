#include "halvane/src/lib/systems/employment.hpp"

#include <algorithm>
#include <cmath>

#include "platform/log.hpp"
#include "platform/numeric.hpp"

namespace halvane {
namespace {

constexpr const char* kTarget = "halvane::lib::systems::employment";

std::uint16_t worker_count(const Business& b) { return static_cast<std::uint16_t>(b.workers.size()); }

// What employment needs of each kind, read once per run.
struct KindFacts {
    std::vector<std::uint8_t> essential;
    std::vector<std::uint8_t> food;
    std::vector<std::uint16_t> max_workers;
    std::vector<float> output_per_worker;

    void read(const BusinessKindSet& kinds) {
        essential.clear();
        food.clear();
        max_workers.clear();
        output_per_worker.clear();
        for (const auto& k : kinds) {
            essential.push_back(k.essential ? 1 : 0);
            food.push_back(k.output_good && *k.output_good == "food" ? 1 : 0);
            max_workers.push_back(k.max_workers);
            output_per_worker.push_back(k.output_per_worker);
        }
    }
};

// One run's view of the businesses, in id order: what every choice reads,
// kept in a flat table so that the repeated scans walk contiguous memory.
// Employment changes only worker lists, so the facts besides the worker
// count stand for the whole run.
struct Slot {
    Business* business;
    BusinessId id;
    std::uint16_t workers;
    std::uint16_t max_workers;
    float output_per_worker;
    bool operating;
    bool essential;
    bool food;
    bool has_room() const { return workers < max_workers; }
};

// Its tables are kept from run to run: built anew, a big town's would be
// allocated every day.
struct Staff {
    std::vector<Slot> slots;
    std::vector<std::int32_t> slot_of;  // by BusinessId value, -1 for none
    // The slots that can hold a worker in this run, in id order: one that
    // takes none and has none (a dwelling) is never chosen, moved to or
    // hired into, so the choices need not look at it.
    std::vector<Slot*> able;

    void build(SettlementEconomy& economy, const KindFacts& facts) {
        slots.clear();
        able.clear();
        slots.reserve(economy.businesses.size());
        for (auto& [id, b] : economy.businesses) {
            slots.push_back(Slot{&b, id, worker_count(b), facts.max_workers[b.kind], facts.output_per_worker[b.kind],
                                 is_operating(b), facts.essential[b.kind] != 0, facts.food[b.kind] != 0});
        }
        slot_of.assign(slots.empty() ? 0 : std::size_t{slots.back().id.value} + 1, -1);
        for (std::size_t i = 0; i < slots.size(); ++i) slot_of[slots[i].id.value] = static_cast<std::int32_t>(i);
        able.reserve(slots.size());
        for (Slot& s : slots) {
            if (s.max_workers > 0 || s.workers > 0) able.push_back(&s);
        }
    }
    void recount() {
        for (Slot& s : slots) s.workers = worker_count(*s.business);
    }
    Slot* find(BusinessId id) {
        if (id.value >= slot_of.size() || slot_of[id.value] < 0) return nullptr;
        return &slots[static_cast<std::size_t>(slot_of[id.value])];
    }
};

// The first slot (in id order) that passes `eligible` and that no later one
// beats by `better`.
template <class Eligible, class Better>
Slot* choose(Staff& staff, Eligible eligible, Better better) {
    Slot* best = nullptr;
    for (Slot* s : staff.able) {
        if (!eligible(*s)) continue;
        if (!best || better(*s, *best)) best = s;
    }
    return best;
}

bool fewer_workers(const Slot& a, const Slot& b) { return a.workers < b.workers; }
bool more_workers(const Slot& a, const Slot& b) { return a.workers > b.workers; }

// Moves the last worker of `from` to `to` ("changed jobs").
void move_between(Slot& from, Slot& to, SettlementEconomy& economy) {
    auto& list = from.business->workers;
    if (list.empty()) return;
    const CitizenId w = list.back();
    list.pop_back();
    to.business->workers.push_back(w);
    economy.jobs[w] = to.id;
    from.workers = worker_count(*from.business);
    to.workers = worker_count(*to.business);
    if (platform::log::enabled(platform::log::Level::Debug, kTarget)) {
        platform::log::debug(kTarget, "changed jobs", {{"from", from.id.value}, {"to", to.id.value}, {"citizen", w.value}});
    }
}

std::uint64_t essential_staff(const Staff& staff) {
    std::uint64_t e = 0;
    for (const Slot* s : staff.able) {
        if (s->operating && s->essential) e += s->workers;
    }
    return e;
}

// The number of adults the operating essential businesses should employ:
// ceil(citizens * 0.25 * 1.9), at least one per essential crew, at most the
// adults.
std::uint64_t target_for(std::size_t citizens, std::uint64_t adults, std::uint64_t essential_crews) {
    const float wanted = static_cast<float>(citizens) * 0.25f * 1.9f;
    const auto rounded = platform::saturating_cast<std::uint64_t>(std::ceil(wanted));
    return std::min(adults, std::max(rounded, essential_crews));
}

std::uint64_t essential_crews(const Staff& staff) {
    std::uint64_t k = 0;
    for (const Slot* s : staff.able) {
        if (s->operating && s->essential && s->max_workers > 0) ++k;
    }
    return k;
}

// Employment order: essential first, then effective employment priority,
// then priority, then id, as one number per business so that sorting
// compares numbers rather than looking up both kinds each time.
std::uint64_t hiring_rank(const Business& b, const BusinessKindSet& kinds) {
    const auto& k = kinds[b.kind];
    const std::uint64_t effective = k.employment_priority.value_or(k.priority);
    return (std::uint64_t{k.essential ? 0u : 1u} << 48) | (effective << 40) | (std::uint64_t{k.priority} << 32) |
           b.id.value;
}

void balance_staff(SettlementEconomy& economy, Staff& staff, std::uint64_t target) {
    auto operating_of = [](bool essential) {
        return [essential](const Slot& s) { return s.operating && s.essential == essential; };
    };
    std::uint64_t e = essential_staff(staff);
    while (e < target) {
        Slot* to = choose(staff, [&](const Slot& s) { return operating_of(true)(s) && s.has_room(); }, fewer_workers);
        if (!to) break;
        Slot* from = choose(staff, [&](const Slot& s) { return operating_of(false)(s) && s.workers >= 1; }, more_workers);
        if (!from) break;
        move_between(*from, *to, economy);
        ++e;
    }
    while (e > target) {
        Slot* from = choose(staff, [&](const Slot& s) { return operating_of(true)(s) && s.workers >= 2; }, more_workers);
        if (!from) break;
        Slot* to = choose(staff, [&](const Slot& s) { return operating_of(false)(s) && s.has_room(); }, fewer_workers);
        if (!to) break;
        move_between(*from, *to, economy);
        --e;
    }
    for (bool essential : {true, false}) {
        while (true) {
            Slot* to = choose(staff, [&](const Slot& s) { return operating_of(essential)(s) && s.has_room(); },
                              fewer_workers);
            if (!to) break;
            Slot* from = choose(staff, [&](const Slot& s) { return operating_of(essential)(s) && s.workers >= 2; },
                                more_workers);
            if (!from) break;
            if (from == to || from->workers <= to->workers + 1) break;
            move_between(*from, *to, economy);
        }
    }
}

void safeguard_food(SettlementEconomy& economy, Staff& staff, std::size_t citizens) {
    if (economy.businesses.empty()) return;
    const float need = static_cast<float>(citizens) * 0.25f * 1.1f;
    while (true) {
        float capacity = 0.0f;
        for (const Slot* s : staff.able) {
            if (s->operating && s->food) capacity += static_cast<float>(s->workers) * s->output_per_worker;
        }
        if (capacity >= need) return;
        Slot* to = choose(
            staff, [&](const Slot& s) { return s.operating && s.food && s.has_room(); },
            [&](const Slot& a, const Slot& b) {
                if (a.output_per_worker != b.output_per_worker) return a.output_per_worker > b.output_per_worker;
                return a.workers < b.workers;
            });
        if (!to) return;
        Slot* from = choose(
            staff,
            [&](const Slot& s) {
                if (!s.operating || s.food || s.id == to->id) return false;
                return s.workers >= (s.essential ? 2 : 1);
            },
            [&](const Slot& a, const Slot& b) {
                if (a.essential != b.essential) return !a.essential;
                return a.workers > b.workers;
            });
        if (!from) return;
        move_between(*from, *to, economy);
    }
}

// Hires seekers in turn along the hiring order; false when the seekers ran
// out while a business could still take one.
bool hire_seekers(SettlementEconomy& economy, Staff& staff, const std::vector<BusinessId>& order,
                  const std::vector<CitizenId>& seekers, std::uint64_t essential_shortfall) {
    std::size_t next = 0;
    const bool log = platform::log::enabled(platform::log::Level::Debug, kTarget);
    // Each pass sweeps only its own class, in hiring order, and only the
    // businesses that take workers at all: the others never have room.
    std::vector<Slot*> takers[2];
    for (BusinessId id : order) {
        Slot* s = staff.find(id);
        if (s && s->max_workers > 0) takers[s->essential ? 1 : 0].push_back(s);
    }
    for (bool essential_pass : {true, false}) {
        while (true) {
            bool hired = false;
            for (Slot* s : takers[essential_pass ? 1 : 0]) {
                if (!s->has_room()) continue;
                const BusinessId id = s->id;
                if (essential_pass && essential_shortfall == 0) goto pass_done;
                if (next == seekers.size()) return false;
                const CitizenId citizen = seekers[next++];
                s->business->workers.push_back(citizen);
                economy.jobs[citizen] = id;
                s->workers = worker_count(*s->business);
                if (log) platform::log::debug(kTarget, "hired", {{"business", id.value}, {"citizen", citizen.value}});
                if (essential_pass) --essential_shortfall;
                hired = true;
            }
            if (!hired) break;
        }
    pass_done:;
    }
    return true;
}

// Jobs and adults are both in id order, so one walk of each finds the job
// holders who are no adults of the town (gone) and the adults without a job
// (seekers), both in id order.
template <class JobIt>
void sort_out_jobs(const std::vector<CitizenId>& adults, JobIt job, JobIt end, std::vector<CitizenId>& seekers,
                   std::vector<CitizenId>& gone) {
    auto a = adults.begin();
    for (; job != end; ++job) {
        const CitizenId citizen = job->first;
        while (a != adults.end() && *a < citizen) seekers.push_back(*a++);
        if (a != adults.end() && *a == citizen) {
            ++a;
        } else {
            gone.push_back(citizen);
        }
    }
    seekers.insert(seekers.end(), a, adults.end());
}

}  // namespace

void hire(SettlementEconomy& economy, CitizenId citizen, BusinessId business) {
    auto it = economy.businesses.find(business);
    if (it == economy.businesses.end()) return;
    it->second.workers.push_back(citizen);
    economy.jobs[citizen] = business;
}

void remove_job(SettlementEconomy& economy, CitizenId citizen) { economy.jobs.erase(citizen); }

void run_employment(EmploymentState& state, SettlementEconomy& economy, const Population& population,
                    const BusinessKindSet& kinds) {
    // One walk of the citizens gives the fingerprint's counts and the adults
    // in id order, which the rest of the run reads instead of the map. Each
    // step is a load and a compare, too little to share out: the walk runs
    // on the town's own thread.
    EmploymentFingerprint f0;
    f0.citizens = population.citizens.size();
    thread_local std::vector<CitizenId> adults;
    adults.clear();
    for (const auto& [id, citizen] : population.citizens) {
        if (!is_adult(citizen.age_days)) continue;
        adults.push_back(id);
        f0.adult_id_sum += id.value;
    }
    f0.adults = adults.size();
    f0.businesses = economy.businesses.size();
    f0.job_entries = economy.jobs.size();
    // The table of businesses is built only for a run that goes on; a
    // fingerprint that may still match needs just the operating count.
    const auto& kept = state.employment_fingerprint;
    if (kept && kept->citizens == f0.citizens && kept->adults == f0.adults && kept->adult_id_sum == f0.adult_id_sum &&
        kept->businesses == f0.businesses && kept->job_entries == f0.job_entries) {
        std::uint64_t operating = 0;
        for (const auto& [id, b] : economy.businesses) operating += is_operating(b) ? 1 : 0;
        if (operating == kept->operating_businesses) return;
    }
    thread_local KindFacts facts;
    thread_local Staff staff;
    facts.read(kinds);
    staff.build(economy, facts);
    for (const Slot& s : staff.slots) f0.operating_businesses += s.operating ? 1 : 0;

    // Citizens who left the population lose their place on the workers list
    // too, so that they neither produce nor hold a job a newcomer could take.
    // Only adults are hired, so a job holder who is a child is a newborn that
    // got a departed citizen's id: it inherits nothing. The same walk of the
    // jobs finds the adults without a job, the seekers.
    std::vector<CitizenId> gone;
    thread_local std::vector<CitizenId> seekers;
    seekers.clear();
    sort_out_jobs(adults, economy.jobs.begin(), economy.jobs.end(), seekers, gone);
    for (CitizenId citizen : gone) end_employment(economy, citizen);
    const std::size_t kept_jobs = economy.jobs.size();
    if (!gone.empty()) staff.recount();

    // Employment changes neither the population nor the business map.
    const std::size_t citizens = population.citizens.size();
    const std::uint64_t crews = essential_crews(staff);
    balance_staff(economy, staff, target_for(citizens, f0.adults, crews));
    safeguard_food(economy, staff, citizens);

    if (f0.job_entries == f0.adults) state.employment_fingerprint = f0;

    // Moving workers only rewrites jobs; a list holding someone without a
    // job entry adds one, and then the seekers are found again.
    if (economy.jobs.size() != kept_jobs) {
        seekers.clear();
        auto job = economy.jobs.begin();
        for (const CitizenId id : adults) {
            while (job != economy.jobs.end() && job->first < id) ++job;
            if (job == economy.jobs.end() || job->first != id) seekers.push_back(id);
        }
    }

    const std::pair<std::uint64_t, std::uint64_t> key{f0.businesses, f0.operating_businesses};
    if (state.hiring_order_key != key) {
        state.hiring_order.clear();
        std::vector<std::uint64_t> ranks;
        for (const Slot& s : staff.slots) {
            if (s.operating) ranks.push_back(hiring_rank(*s.business, kinds));
        }
        std::sort(ranks.begin(), ranks.end());
        using Rep = decltype(BusinessId{}.value);
        for (const std::uint64_t r : ranks) state.hiring_order.push_back(BusinessId{static_cast<Rep>(r & 0xffffu)});
        state.hiring_order_key = key;
    }

    const std::uint64_t target = target_for(citizens, f0.adults, crews);
    const std::uint64_t staffed = essential_staff(staff);
    if (!hire_seekers(economy, staff, state.hiring_order, seekers, target > staffed ? target - staffed : 0)) return;

    EmploymentFingerprint f1 = f0;
    f1.job_entries = economy.jobs.size();
    if (f1.job_entries == f1.adults) {
        state.employment_fingerprint = f1;
    } else {
        state.employment_fingerprint.reset();
    }
}

}  // namespace halvane
