/*
 * Cross-checks a settlement's citizens, households and economy records and describes each mismatch
 * in text. The household pass tallies how often each citizen is listed, and the citizen pass then
 * reads that tally, so their order matters. The later checks look up household ids held by the
 * economy and compare the housing cache with a fresh count. The settlement is only read.
 */
#include "halvane/src/lib/testing/population_invariants.hpp"

#include <fmt/format.h>

#include "halvane/src/lib/settlement/household_housing.hpp"

namespace halvane::testing {

std::string population_faults(const Settlement& s, const BusinessKindSet& kinds) {
    std::string out;
    int count = 0;
    // Counts every fault but writes the first five, so a badly broken state stays readable: eight
    // faults give five lines and then "and 3 more".
    auto fault = [&](const std::string& text) {
        if (++count <= 5) out += fmt::format("settlement {}: {}\n", s.id.value, text);
    };
    const Population& p = s.population;

    // Counts listings, so a citizen named twice within one household also shows up as 2.
    std::map<CitizenId, int> seen;
    for (const auto& [hid, h] : p.households) {
        if (h.id != hid) fault(fmt::format("household {} keyed as {}", h.id, hid));
        for (const CitizenId member : h.members) {
            ++seen[member];
            const auto c = p.citizens.find(member);
            if (c == p.citizens.end()) {
                fault(fmt::format("household {} lists {} who is gone", hid, member));
            } else if (c->second.household != hid) {
                fault(fmt::format("household {} lists {} of household {}", hid, member, c->second.household));
            }
        }
    }
    for (const auto& [id, c] : p.citizens) {
        if (c.id != id) fault(fmt::format("citizen {} keyed as {}", c.id, id));
        // The lookup adds a zero for a citizen whom no household lists, which is then reported as
        // 0 households.
        if (seen[id] != 1) fault(fmt::format("{} is listed by {} households", id, seen[id]));
        // Each partner is visited in turn, so a fault that holds from both sides is reported
        // twice.
        if (c.spouse) {
            const auto spouse = p.citizens.find(*c.spouse);
            if (spouse == p.citizens.end()) {
                fault(fmt::format("{} is married to {} who is gone", id, *c.spouse));
            } else if (spouse->second.spouse != id) {
                fault(fmt::format("{} is married to {} who is not married to them", id, *c.spouse));
            } else if (spouse->second.female == c.female) {
                fault(fmt::format("{} and {} are married and of one sex", id, *c.spouse));
            }
        }
        for (const auto& parent : {c.parent_a, c.parent_b}) {
            if (!parent) continue;
            const auto found = p.citizens.find(*parent);
            // A parent no longer among the citizens passes, as there is no age left to compare.
            // Equal ages count as a fault.
            if (found != p.citizens.end() && found->second.age_days <= c.age_days) {
                fault(fmt::format("{} of {} days is not older than their child {} of {} days", *parent,
                                  found->second.age_days, id, c.age_days));
            }
        }
    }

    const SettlementEconomy& e = s.economy;
    for (const auto* ledger : {&e.accounts.balances, &e.accounts.income}) {
        for (const auto& [owner, amount] : *ledger) {
            // Index 0 is the household alternative of the owner. It must be tested first, since
            // std::get throws on any other.
            if (owner.index() == 0 && !p.households.contains(std::get<0>(owner))) {
                fault(fmt::format("{} has an account but is gone", to_string(owner)));
            }
        }
    }
    for (const auto& [hid, hunger] : e.hunger) {
        if (!p.households.contains(hid)) fault(fmt::format("{} is hungry but gone", hid));
    }
    for (const auto& [bid, b] : e.businesses) {
        if (b.resident_household && !p.households.contains(*b.resident_household)) {
            fault(fmt::format("{} houses {} which is gone", bid, *b.resident_household));
        }
    }
    // A cache with an older revision may differ, so the capacity is recomputed only when the
    // revisions match.
    if (s.demography.housing_capacity_revision == e.buildings_revision &&
        s.demography.housing_capacity != compute_housing_capacity(e.businesses, kinds)) {
        fault("the housing cache is marked current but differs from the buildings");
    }
    if (!p.dissolved_households.empty()) fault("dissolved households are left for the next day");
    if (count > 5) out += fmt::format("settlement {}: and {} more\n", s.id.value, count - 5);
    return out;
}

}  // namespace halvane::testing
