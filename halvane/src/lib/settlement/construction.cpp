/*
 * Moves building sites forward and settles what follows from a finished building. One pass
 * collects the sites and the builders' labour, a second shares out materials and labour in site
 * order, and a third handles the completed buildings: bank funds, shortages and residents.
 * Residents come last so that each choice sees the households placed before it.
 */
#include "halvane/src/lib/settlement/construction.hpp"

#include <algorithm>
#include <vector>

#include "platform/log.hpp"

namespace halvane {

namespace {

// Walks households and capacities together, both in ascending id order, so the capacity iterator
// only moves forward. A household without an entry has room for none.
std::optional<HouseholdId> most_short_of_room(const Population& population,
                                              const IdMap<HouseholdId, std::uint16_t>& committed) {
    std::optional<HouseholdId> best;
    int best_need = 0;
    auto it = committed.begin();
    for (const auto& [id, h] : population.households) {
        const auto members = static_cast<std::uint16_t>(h.members.size());
        while (it != committed.end() && it->first < id) ++it;
        const std::uint16_t have = it == committed.end() || it->first != id ? 0 : it->second;
        // Also leaves out empty households, which can never need room.
        if (members <= have) continue;
        const int need = members - have;
        // The strict comparison keeps the earlier id on a tie: needs of 1, 3 and 3 pick the second
        // household.
        if (!best || need > best_need) {
            best = id;
            best_need = need;
        }
    }
    return best;
}

}  // namespace

std::optional<HouseholdId> choose_resident_household(const Population& population, const BusinessKindSet& kinds,
                                                     const SettlementEconomy& economy) {
    return most_short_of_room(population, compute_housing_capacity(economy.businesses, kinds));
}

std::optional<HouseholdId> choose_resident_household(const Settlement& settlement, const BusinessKindSet& kinds) {
    const DemographyState& d = settlement.demography;
    // Equal revisions mean the kept capacity still matches the buildings. Member counts are read
    // live, so growth of a household needs no new revision.
    if (d.housing_capacity_revision == settlement.economy.buildings_revision) {
        return most_short_of_room(settlement.population, d.housing_capacity);
    }
    return choose_resident_household(settlement.population, kinds, settlement.economy);
}

void run_construction_progress(Settlement& s, const BusinessKindSet& kinds, const GoodSet& goods) {
    SettlementEconomy& e = s.economy;
    // The builders' pool and the sites in one walk.
    const auto guild = e.definition_terms.terms_for(goods, kinds).builder_guild;
    // One unit of labour for each worker of a finished, unruined guild. A guild that is itself a
    // site adds nothing.
    float pool = 0.0f;
    std::vector<BusinessId> sites;
    for (const auto& [id, b] : e.businesses) {
        if (b.construction) {
            sites.push_back(id);
        } else if (guild && b.kind == *guild && !b.ruined) {
            pool += static_cast<float>(b.workers.size());
        }
    }
    if (sites.empty()) return;
    std::vector<std::pair<BusinessId, bool>> completed;  // id, was a rebuild
    for (const BusinessId id : sites) {
        auto it = e.businesses.find(id);
        if (it == e.businesses.end() || !it->second.construction) continue;
        Business& b = it->second;
        ConstructionState& c = *b.construction;
        if (!c.materials_due.empty()) {
            // A copy, because delivered entries are erased from the original inside the loop.
            const auto due = c.materials_due;
            for (const auto& [good, quantity] : due) {
                // A good the store never held gets an entry of 0 here.
                float& store = e.stocks[good];
                const float take = std::min(store, quantity);
                store -= take;
                if (take > 0.0f) {
                    for (auto& entry : c.materials_due) {
                        if (entry.first != good) continue;
                        entry.second = std::max(entry.second - take, 0.0f);
                        break;
                    }
                    std::erase_if(c.materials_due, [](const auto& entry) { return !(entry.second > 0.0f); });
                }
            }
        }
        const float remaining = std::max(c.labor_required - c.labor_done, 0.0f);
        const float share = std::min(pool, remaining);
        // The base labour comes on top of the pool and is not taken from it. With a pool of 5 and
        // two sites lacking 10, the first gains 5.3 and the second 0.3. Labour goes on while
        // materials are still due.
        c.labor_done += std::min(share + kBaseLaborPerSite, remaining);
        pool -= share;
        if (c.labor_done >= c.labor_required && c.materials_due.empty()) {
            // Read before the flag is cleared; it later tells a rebuilt bank from a new one.
            const bool rebuild = b.ruined;
            b.construction.reset();
            b.ruined = false;
            platform::log::debug("halvane::lib::systems::construction::progress", "construction completed",
                                 {{"business", id.value}});
            completed.emplace_back(id, rebuild);
        }
    }
    const DefinitionTerms& terms = e.definition_terms.terms_for(goods, kinds);
    for (const auto& [id, rebuild] : completed) {
        Business& b = e.businesses.at(id);
        const auto& kind = kinds[b.kind];
        if (terms.bank == b.kind && !rebuild) {
            credit_account(e.accounts, business_owner(id), kBankStartingFunds, false);
            e.money_flows.bank_endowments += kBankStartingFunds;
        }
        // A new producer clears the recorded shortage of its output.
        if (const auto& g = terms.kinds[b.kind].output) e.shortages[*g] = 0.0f;
        if (kind.residential_capacity == 0) continue;
        std::optional<HouseholdId> resident;
        if (b.owner.index() == 0) {
            const HouseholdId owner = std::get<0>(b.owner);
            if (auto h = s.population.households.find(owner); h != s.population.households.end()) {
                const auto n = h->second.members.size();
                // The owner moves in only if the whole household fits this building and the homes
                // it already has hold fewer than its members. Three members without a home take a
                // house for four, but not one for two.
                std::uint16_t committed = 0;
                for (const auto& [oid, other] : e.businesses)
                    if (other.resident_household == owner)
                        committed = static_cast<std::uint16_t>(committed + kinds[other.kind].residential_capacity);
                if (n <= kind.residential_capacity && committed < n) resident = owner;
            }
        }
        if (!resident) resident = choose_resident_household(s, kinds);
        // With no household in need the present resident stays, and an unchanged resident does not
        // raise the revision.
        if (!resident || b.resident_household == resident) continue;
        b.resident_household = resident;
        // Makes the kept capacity out of date, so the next house completed in this run is given
        // out by a fresh count.
        ++e.buildings_revision;
    }
}

}  // namespace halvane
