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
    std::vector<bool> essential;
    std::vector<bool> food;
    std::vector<std::uint16_t> max_workers;
    std::vector<float> output_per_worker;

    explicit KindFacts(const BusinessKindSet& kinds) {
        for (const auto& k : kinds) {
            essential.push_back(k.essential);
            food.push_back(k.output_good && *k.output_good == "food");
            max_workers.push_back(k.max_workers);
            output_per_worker.push_back(k.output_per_worker);
        }
    }
    bool has_room(const Business& b) const { return worker_count(b) < max_workers[b.kind]; }
};

// The first business (in id order) that passes `eligible` and that no later
// one beats by `better`.
template <class Eligible, class Better>
std::optional<BusinessId> choose(const SettlementEconomy& economy, Eligible eligible, Better better) {
    const Business* best = nullptr;
    for (const auto& [id, b] : economy.businesses) {
        if (!eligible(b)) continue;
        if (!best || better(b, *best)) best = &b;
    }
    if (!best) return std::nullopt;
    return best->id;
}

bool fewer_workers(const Business& a, const Business& b) { return worker_count(a) < worker_count(b); }
bool more_workers(const Business& a, const Business& b) { return worker_count(a) > worker_count(b); }

std::uint64_t essential_staff(const SettlementEconomy& economy, const KindFacts& facts) {
    std::uint64_t e = 0;
    for (const auto& [id, b] : economy.businesses) {
        if (is_operating(b) && facts.essential[b.kind]) e += worker_count(b);
    }
    return e;
}

std::uint64_t target_for(std::size_t citizens, std::uint64_t adults, const BusinessKindSet& kinds,
                         const SettlementEconomy& economy) {
    const float wanted = static_cast<float>(citizens) * 0.25f * 1.9f;
    const auto rounded = platform::saturating_cast<std::uint64_t>(std::ceil(wanted));
    std::uint64_t k = 0;
    for (const auto& [id, b] : economy.businesses) {
        const auto& kind = kinds[b.kind];
        if (is_operating(b) && kind.essential && kind.max_workers > 0) ++k;
    }
    return std::min(adults, std::max(rounded, k));
}

// Employment order: essential first, then effective employment priority,
// then priority, then id.
bool employs_before(const Business& a, const Business& b, const BusinessKindSet& kinds) {
    const auto& ka = kinds[a.kind];
    const auto& kb = kinds[b.kind];
    if (ka.essential != kb.essential) return ka.essential;
    const std::uint8_t ea = ka.employment_priority.value_or(ka.priority);
    const std::uint8_t eb = kb.employment_priority.value_or(kb.priority);
    if (ea != eb) return ea < eb;
    if (ka.priority != kb.priority) return ka.priority < kb.priority;
    return a.id < b.id;
}

void balance_staff(SettlementEconomy& economy, const KindFacts& facts, std::uint64_t target) {
    auto operating_of = [&](bool essential) {
        return [&facts, essential](const Business& b) { return is_operating(b) && facts.essential[b.kind] == essential; };
    };
    std::uint64_t e = essential_staff(economy, facts);
    while (e < target) {
        const auto to = choose(economy, [&](const Business& b) { return operating_of(true)(b) && facts.has_room(b); },
                               fewer_workers);
        if (!to) break;
        const auto from = choose(
            economy, [&](const Business& b) { return operating_of(false)(b) && worker_count(b) >= 1; }, more_workers);
        if (!from) break;
        move_worker(*from, *to, economy);
        ++e;
    }
    while (e > target) {
        const auto from = choose(
            economy, [&](const Business& b) { return operating_of(true)(b) && worker_count(b) >= 2; }, more_workers);
        if (!from) break;
        const auto to = choose(economy, [&](const Business& b) { return operating_of(false)(b) && facts.has_room(b); },
                               fewer_workers);
        if (!to) break;
        move_worker(*from, *to, economy);
        --e;
    }
    for (bool essential : {true, false}) {
        while (true) {
            const auto to = choose(
                economy, [&](const Business& b) { return operating_of(essential)(b) && facts.has_room(b); },
                fewer_workers);
            if (!to) break;
            const auto from = choose(
                economy, [&](const Business& b) { return operating_of(essential)(b) && worker_count(b) >= 2; },
                more_workers);
            if (!from) break;
            if (*from == *to ||
                worker_count(economy.businesses.at(*from)) <= worker_count(economy.businesses.at(*to)) + 1) {
                break;
            }
            move_worker(*from, *to, economy);
        }
    }
}

void safeguard_food(SettlementEconomy& economy, const KindFacts& facts, std::size_t citizens) {
    if (economy.businesses.empty()) return;
    const float need = static_cast<float>(citizens) * 0.25f * 1.1f;
    while (true) {
        float capacity = 0.0f;
        for (const auto& [id, b] : economy.businesses) {
            if (is_operating(b) && facts.food[b.kind]) {
                capacity += static_cast<float>(worker_count(b)) * facts.output_per_worker[b.kind];
            }
        }
        if (capacity >= need) return;
        const auto to = choose(
            economy, [&](const Business& b) { return is_operating(b) && facts.food[b.kind] && facts.has_room(b); },
            [&](const Business& a, const Business& b) {
                const float pa = facts.output_per_worker[a.kind];
                const float pb = facts.output_per_worker[b.kind];
                if (pa != pb) return pa > pb;
                return worker_count(a) < worker_count(b);
            });
        if (!to) return;
        const auto from = choose(
            economy,
            [&](const Business& b) {
                if (!is_operating(b) || facts.food[b.kind] || b.id == *to) return false;
                return worker_count(b) >= (facts.essential[b.kind] ? 2 : 1);
            },
            [&](const Business& a, const Business& b) {
                const bool ea = facts.essential[a.kind];
                const bool eb = facts.essential[b.kind];
                if (ea != eb) return !ea;
                return worker_count(a) > worker_count(b);
            });
        if (!from) return;
        move_worker(*from, *to, economy);
    }
}

// Hires seekers in turn along the hiring order; false when the seekers ran
// out while a business could still take one.
bool hire_seekers(SettlementEconomy& economy, const KindFacts& facts, const std::vector<BusinessId>& order,
                  const std::vector<CitizenId>& seekers, std::uint64_t essential_shortfall) {
    std::size_t next = 0;
    const bool log = platform::log::enabled(platform::log::Level::Debug, kTarget);
    for (bool essential_pass : {true, false}) {
        while (true) {
            bool hired = false;
            for (BusinessId id : order) {
                auto it = economy.businesses.find(id);
                if (it == economy.businesses.end()) continue;
                const Business& b = it->second;
                if (facts.essential[b.kind] != essential_pass || !facts.has_room(b)) continue;
                if (essential_pass && essential_shortfall == 0) goto pass_done;
                if (next == seekers.size()) return false;
                const CitizenId citizen = seekers[next++];
                hire(economy, citizen, id);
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

}  // namespace

void hire(SettlementEconomy& economy, CitizenId citizen, BusinessId business) {
    auto it = economy.businesses.find(business);
    if (it == economy.businesses.end()) return;
    it->second.workers.push_back(citizen);
    economy.jobs[citizen] = business;
}

void remove_job(SettlementEconomy& economy, CitizenId citizen) { economy.jobs.erase(citizen); }

void move_worker(BusinessId from, BusinessId to, SettlementEconomy& economy) {
    auto it = economy.businesses.find(from);
    if (it == economy.businesses.end() || it->second.workers.empty()) return;
    const CitizenId w = it->second.workers.back();
    it->second.workers.pop_back();
    remove_job(economy, w);
    hire(economy, w, to);
    if (platform::log::enabled(platform::log::Level::Debug, kTarget)) {
        platform::log::debug(kTarget, "changed jobs", {{"from", from.value}, {"to", to.value}, {"citizen", w.value}});
    }
}

EmploymentFingerprint fingerprint_employment(const Population& population, const SettlementEconomy& economy) {
    EmploymentFingerprint f;
    f.citizens = population.citizens.size();
    for (const auto& [id, c] : population.citizens) {
        if (!is_adult(c.age_days)) continue;
        ++f.adults;
        f.adult_id_sum += id.value;
    }
    f.businesses = economy.businesses.size();
    for (const auto& [id, b] : economy.businesses) f.operating_businesses += is_operating(b) ? 1 : 0;
    f.job_entries = economy.jobs.size();
    return f;
}

std::uint64_t labour_target(const Population& population, const BusinessKindSet& kinds,
                            const SettlementEconomy& economy) {
    return target_for(population.citizens.size(), count_adults(population), kinds, economy);
}

void run_employment(EmploymentState& state, SettlementEconomy& economy, const Population& population,
                    const BusinessKindSet& kinds) {
    const EmploymentFingerprint f0 = fingerprint_employment(population, economy);
    if (state.employment_fingerprint == f0) return;

    // Citizens who left the population lose their place on the workers list
    // too, so that they neither produce nor hold a job a newcomer could take.
    // Only adults are hired, so a job holder who is a child is a newborn that
    // got a departed citizen's id: it inherits nothing. Jobs and citizens are
    // both in id order, so one walk finds them.
    std::vector<CitizenId> gone;
    {
        auto c = population.citizens.begin();
        for (const auto& [citizen, business] : economy.jobs) {
            while (c != population.citizens.end() && c->first < citizen) ++c;
            if (c == population.citizens.end() || c->first != citizen || !is_adult(c->second.age_days)) {
                gone.push_back(citizen);
            }
        }
    }
    for (CitizenId citizen : gone) end_employment(economy, citizen);

    // Employment changes neither the population nor the business map.
    const std::size_t citizens = population.citizens.size();
    const KindFacts facts(kinds);
    balance_staff(economy, facts, target_for(citizens, f0.adults, kinds, economy));
    safeguard_food(economy, facts, citizens);

    if (f0.job_entries == f0.adults) state.employment_fingerprint = f0;

    std::vector<CitizenId> seekers;
    {
        auto job = economy.jobs.begin();
        for (const auto& [id, c] : population.citizens) {
            if (!is_adult(c.age_days)) continue;
            while (job != economy.jobs.end() && job->first < id) ++job;
            if (job == economy.jobs.end() || job->first != id) seekers.push_back(id);
        }
    }

    const std::pair<std::uint64_t, std::uint64_t> key{f0.businesses, f0.operating_businesses};
    if (state.hiring_order_key != key) {
        state.hiring_order.clear();
        std::vector<const Business*> operating;
        for (const auto& [id, b] : economy.businesses) {
            if (is_operating(b)) operating.push_back(&b);
        }
        std::sort(operating.begin(), operating.end(),
                  [&](const Business* a, const Business* b) { return employs_before(*a, *b, kinds); });
        for (const Business* b : operating) state.hiring_order.push_back(b->id);
        state.hiring_order_key = key;
    }

    const std::uint64_t target = target_for(citizens, f0.adults, kinds, economy);
    const std::uint64_t staff = essential_staff(economy, facts);
    if (!hire_seekers(economy, facts, state.hiring_order, seekers, target > staff ? target - staff : 0)) return;

    EmploymentFingerprint f1 = f0;
    f1.job_entries = economy.jobs.size();
    if (f1.job_entries == f1.adults) {
        state.employment_fingerprint = f1;
    } else {
        state.employment_fingerprint.reset();
    }
}

}  // namespace halvane
