#pragma once
// Employment: who works where. Keeps the settlement's `jobs` map and every
// business's `workers` list, staffs the essential businesses up to a labour
// target, evens out staff, moves workers into food production while food
// falls short, and hires unemployed adults in a fixed employment order. A
// settlement whose state has not changed since every adult had a job skips
// the whole step. Draws no random numbers.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/economy/settlement_economy.hpp"
#include "halvane/src/lib/population/population.hpp"
#include "halvane/src/lib/utils/cadence.hpp"
#include "halvane/src/lib/utils/ids.hpp"

namespace halvane {

// The state that decides whether employment has anything to do.
struct EmploymentFingerprint {
    std::uint64_t citizens = 0;
    std::uint64_t adults = 0;
    std::uint64_t adult_id_sum = 0;
    std::uint64_t businesses = 0;
    std::uint64_t operating_businesses = 0;
    std::uint64_t job_entries = 0;
    friend bool operator==(const EmploymentFingerprint&, const EmploymentFingerprint&) = default;
};

struct EmploymentState {
    SystemCadence cadence;
    // The state of the last run after which every adult had a job.
    std::optional<EmploymentFingerprint> employment_fingerprint;
    // (businesses, operating businesses) for which `hiring_order` was built.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> hiring_order_key;
    std::vector<BusinessId> hiring_order;
    friend bool operator==(const EmploymentState&, const EmploymentState&) = default;
};

// Appends the citizen to the business's workers and names it in `jobs`;
// nothing when the business does not exist.
void hire(SettlementEconomy& economy, CitizenId citizen, BusinessId business);
void remove_job(SettlementEconomy& economy, CitizenId citizen);

void run_employment(EmploymentState& state, SettlementEconomy& economy, const Population& population,
                    const BusinessKindSet& kinds);

}  // namespace halvane
