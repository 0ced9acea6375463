#include "halvane/src/lib/economy/settlement_economy.hpp"

#include <algorithm>

namespace halvane {

void end_employment(SettlementEconomy& economy, CitizenId citizen) {
    auto job = economy.jobs.find(citizen);
    if (job == economy.jobs.end()) return;
    const BusinessId employer = job->second;
    economy.jobs.erase(job);
    if (auto b = economy.businesses.find(employer); b != economy.businesses.end()) std::erase(b->second.workers, citizen);
}

}  // namespace halvane
