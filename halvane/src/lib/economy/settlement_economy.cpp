/*
 * Creates businesses under free 16-bit ids and takes citizens off their jobs. Creation keeps the
 * business map, the site queue and the id counter in step; ending a job keeps `jobs` and the
 * employer's worker list in agreement.
 */
#include "halvane/src/lib/economy/settlement_economy.hpp"

#include <algorithm>
#include <limits>

namespace halvane {

namespace {
// 65536, as id 0 counts too.
constexpr std::size_t kIdSpace = std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1;
}  // namespace

bool business_id_left(const SettlementEconomy& economy) { return economy.businesses.size() < kIdSpace; }

std::optional<BusinessId> create_business(SettlementEconomy& economy, std::uint64_t kind, const Owner& owner,
                                          std::vector<std::pair<std::uint64_t, float>> materials_due,
                                          float labor_required) {
    // Must come before the search below, which would never end with every id in use.
    if (!business_id_left(economy)) return std::nullopt;
    std::uint16_t id = economy.next_business_id;
    while (economy.businesses.contains(BusinessId{id})) ++id;  // wraps; a free id exists
    // After 65535 the counter returns to 0.
    economy.next_business_id = static_cast<std::uint16_t>(id + 1);
    Business b;
    b.id = BusinessId{id};
    b.kind = kind;
    b.owner = owner;
    b.construction = ConstructionState{std::move(materials_due), 0.0f, labor_required};
    economy.businesses.emplace(b.id, std::move(b));
    economy.site_queue.push_back(BusinessId{id});
    ++economy.buildings_revision;
    return BusinessId{id};
}

void end_employment(SettlementEconomy& economy, CitizenId citizen) {
    auto job = economy.jobs.find(citizen);
    if (job == economy.jobs.end()) return;
    // Copied first, because erasing the entry invalidates `job`.
    const BusinessId employer = job->second;
    economy.jobs.erase(job);
    if (auto b = economy.businesses.find(employer); b != economy.businesses.end()) std::erase(b->second.workers, citizen);
}

}  // namespace halvane
