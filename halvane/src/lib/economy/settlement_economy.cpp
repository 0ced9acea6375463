#include "halvane/src/lib/economy/settlement_economy.hpp"

#include <algorithm>
#include <optional>

#include "platform/error.hpp"

namespace halvane {

void end_employment(SettlementEconomy& economy, CitizenId citizen) {
    auto job = economy.jobs.find(citizen);
    if (job == economy.jobs.end()) return;
    const BusinessId employer = job->second;
    economy.jobs.erase(job);
    if (auto b = economy.businesses.find(employer); b != economy.businesses.end()) std::erase(b->second.workers, citizen);
}

BusinessId create_business(SettlementEconomy& economy, std::uint64_t kind, const Owner& owner,
                           std::vector<std::pair<std::uint64_t, float>> materials, float labor_required) {
    std::optional<BusinessId> id;
    for (std::uint32_t tries = 0; tries <= 0xFFFF && !id; ++tries) {
        const BusinessId candidate{economy.next_business_id};
        ++economy.next_business_id;  // wraps from 65535 to 0
        if (!economy.businesses.contains(candidate)) id = candidate;
    }
    if (!id) platform::fatal("every business id is in use");
    Business business;
    business.id = *id;
    business.kind = kind;
    business.owner = owner;
    business.construction = ConstructionState{std::move(materials), 0.0f, labor_required};
    economy.businesses.emplace(*id, std::move(business));
    economy.site_queue.push_back(*id);
    ++economy.buildings_revision;
    return *id;
}

}  // namespace halvane
