/*
 * Walks the business kinds in a stored order and starts a building where demand, a site, materials
 * and a paying owner all come together. run_business_financing first fills two per-settlement
 * caches, the order and the food-chain flags, then builds one Financing object that tallies
 * businesses and sites and puts each kind through consider. There the demand tests come first,
 * then materials, then the owner, and money is charged last, once the business exists. A kind's
 * spending lowers what later kinds can use, so the order decides who is built when funds are
 * short. Costlier answers are worked out at first need and kept for the run.
 */
#include "halvane/src/lib/settlement/financing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "halvane/src/lib/economy/bank.hpp"
#include "halvane/src/lib/settlement/construction.hpp"
#include "halvane/src/lib/settlement/development.hpp"
#include "platform/log.hpp"
#include "platform/numeric.hpp"

namespace halvane {
namespace {

constexpr const char* kTarget = "halvane::lib::systems::construction::financing";
// A shortage must lie strictly above this to count: 0.02 does, 0.01 does not.
constexpr float kShortageThreshold = 0.01f;
// Counted in goods, the starting good being level one, so food can be at most four kinds away from
// it.
constexpr int kFoodChainLevels = 5;
constexpr float kToolsPerLabour = 1.0f / 20.0f;
constexpr float kFewestTools = 0.5f;

using pellmark::BusinessKindDef;
using pellmark::OwnershipKind;

// What financing needs to know of the businesses of one kind.
struct KindTally {
    // Includes ruined and unfinished businesses, and goes up when consider starts one.
    std::size_t count = 0;
    // A single ruined business is enough to keep consider from building another of the kind.
    bool ruined = false;
    bool building = false;
    bool understaffed = false;  // an operating one below its crew
};

// An order whose length equals the number of kinds is kept untouched, whatever it contains; a
// different length triggers a rebuild. Kinds with priorities 2, 2, 1 and ids b_hall, a_hall, court
// give the order 2, 1, 0.
void build_financing_order(std::vector<std::uint64_t>& order, const BusinessKindSet& kinds) {
    if (order.size() == kinds.size()) return;
    order.resize(kinds.size());
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
        // The lower priority number goes first; ids break ties so that the result does not depend
        // on how the kinds were listed.
        if (kinds[a].priority != kinds[b].priority) return kinds[a].priority < kinds[b].priority;
        return kinds[a].id < kinds[b].id;
    });
}

// Whether the good leads to "food" within a few steps of the kinds that
// take it as an input; the good itself is the first step.
bool leads_to_food(std::uint64_t start, const BusinessKindSet& kinds, const GoodSet& goods) {
    // A breadth-first search: level holds the goods reachable in the current number of steps, next
    // those one step further.
    std::vector<std::uint64_t> level{start};
    std::vector<std::uint64_t> next;
    std::vector<std::uint64_t> seen;
    for (int depth = 1; depth <= kFoodChainLevels && !level.empty(); ++depth) {
        next.clear();
        for (const std::uint64_t g : level) {
            const std::string& id = goods[g].id;
            if (id == "food") return true;
            // Production can loop back, as when two goods are made from each other; a good already
            // expanded adds nothing new.
            if (std::find(seen.begin(), seen.end(), g) != seen.end()) continue;
            seen.push_back(g);
            for (const BusinessKindDef& kind : kinds) {
                const bool takes = std::any_of(kind.inputs.begin(), kind.inputs.end(),
                                               [&](const auto& input) { return input.first == id; });
                // A kind without an output, such as a service, ends the chain here.
                if (!takes || !kind.output_good) continue;
                // An output that is not among the known goods is dropped rather than treated as an
                // error.
                if (const auto out = goods.position(*kind.output_good)) next.push_back(*out);
            }
        }
        level.swap(next);
    }
    return false;
}

// Like the order, the flags are rebuilt only when their number differs from that of the kinds. A
// kind with no output, or with an output outside the goods, keeps 0.
void build_food_chains(std::vector<std::uint8_t>& chains, const BusinessKindSet& kinds, const GoodSet& goods) {
    if (chains.size() == kinds.size()) return;
    chains.assign(kinds.size(), 0);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (!kinds[k].output_good) continue;
        if (const auto out = goods.position(*kinds[k].output_good)) chains[k] = leads_to_food(*out, kinds, goods);
    }
}

// Bars privately owned kinds alone; public and institutional ones pass under any property regime.
bool excluded_by_ownership(const BusinessKindDef& kind, const Institutions& institutions) {
    return kind.ownership == OwnershipKind::Private && institutions.property != PropertyRegime::Private;
}

// Clamps to the end of the range on the side of the true sign instead of wrapping. A factor of 20
// and a cost of 10^18 give 2 * 10^19, beyond the largest value of about 9.2 * 10^18, so that
// largest value is returned.
std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) {
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return r;
}

// One financing run over the kinds; holds what the rules share.
class Financing {
public:
    Financing(Settlement& s, std::uint64_t day, const BusinessKindSet& kinds, const GoodSet& goods,
              const NaturalSiteSurvey& survey)
        : s_(s), e_(s.economy), day_(day), kinds_(kinds), goods_(goods),
          terms_(s.economy.definition_terms.terms_for(goods, kinds)), tally_(kinds.size()), sited_(kinds.size(), 0),
          citizens_(s.population.citizens.size()) {
        // Whether each kind has a site, read in one walk of the survey
        // rather than looked up for every kind and every rival of a kind.
        for (const auto& [k, cells] : survey) {
            // An entry with an empty cell list counts as no site, just like a missing entry.
            if (k < sited_.size()) sited_[k] = !cells.empty();
        }
        // One walk tallies the kinds.
        for (const auto& [id, b] : s.economy.businesses) {
            // A kind index outside the current set would run past the tally, so such a business is
            // left out.
            if (b.kind >= tally_.size()) continue;
            KindTally& t = tally_[b.kind];
            ++t.count;
            t.ruined = t.ruined || b.ruined;
            t.building = t.building || b.construction.has_value();
            // Unfinished businesses are not held to their crew size, and a kind with a crew of 0
            // can never be understaffed.
            if (is_operating(b) && b.workers.size() < kinds[b.kind].max_workers) t.understaffed = true;
        }
    }

    // Returning before an owner is chosen leaves the economy as it was. From choose_private_owner
    // on, a loan may already have moved money, which is why everything that can be checked
    // beforehand is checked above it.
    void consider(std::uint64_t k) {
        const BusinessKindDef& kind = kinds_[k];
        const KindTally& t = tally_[k];
        if (kind.intersettlement || excluded_by_ownership(kind, s_.institutions) || t.ruined || t.building) return;
        // Every test up to the owner only reads, so the cheap site test goes
        // first without changing any outcome.
        if (!has_sites(k)) return;
        if (employment_gate_closed(kind)) return;
        // The first business of a kind and a further one follow different rules: the first asks
        // whether the kind is useful at all, a further one also needs full crews and inputs on
        // hand.
        if (!(t.count == 0 ? new_kind_wanted(k, kind) : another_wanted(k, kind))) return;
        if (diversity_holds_back(k, kind)) return;

        // Outside wage labour the money cost is zero, but an owner must still be found below.
        const std::int64_t cost = s_.institutions.labor == LaborRegime::FreeWage ? kind.construction_cost_money : 0;
        // Land is sized for the full crew: 3 workers at 1.5 each take 4.5, whoever ends up working
        // there.
        const float land = kind.requires_land ? static_cast<float>(kind.max_workers) * kind.land_per_worker : 0.0f;
        // Resolved before an owner is chosen, so that no loan is granted for
        // a building that cannot be started.
        std::vector<std::pair<std::uint64_t, float>> materials;
        if (!resolve_materials(kind, materials)) return;

        // Nor is money spent or lent when the business could not be created.
        if (!business_id_left(e_)) return;
        richest_known_ = false;  // choosing an owner may move money
        std::optional<Owner> owner;
        // A bank goes to the government whatever its own ownership says. Institutional kinds do so
        // only where property is not private; under private property they look for a household
        // like private kinds.
        if (kind.id == "bank" || kind.ownership == OwnershipKind::Public ||
            (kind.ownership == OwnershipKind::Institutional && s_.institutions.property != PropertyRegime::Private)) {
            owner = government_owner(s_.id);
        } else {
            owner = choose_private_owner(s_.population, e_, cost, day_, kinds_);
        }
        if (!owner) return;
        const std::int64_t before = balance_of(e_.accounts, *owner);
        // Mainly stops a government that is short of money, since a household was picked for being
        // able to pay. At cost 0 it still turns away an owner whose balance is negative.
        if (before < cost) return;

        // The business is created before the owner is charged, so a failure here costs the owner
        // nothing.
        const std::optional<BusinessId> id = create_business(e_, k, *owner, std::move(materials), kind.construction_labor);
        if (!id) return;
        // Remembered so that list_members can leave it out if it runs later.
        created_.push_back(*id);
        credit_account(e_.accounts, *owner, -cost, true);
        // Records what the balance really lost, read back from the account: 250 before and 150
        // after add 100.
        e_.money_flows.construction_costs += before - balance_of(e_.accounts, *owner);
        e_.businesses.at(*id).land = land;
        // diversity_holds_back reads this count, so a kind begun in this run no longer makes
        // others of its group wait.
        ++tally_[k].count;
        // Should a kept order name the kind twice, the second visit stops at the first test.
        tally_[k].building = true;
        platform::log::debug(kTarget, "constructed business",
                             {{"kind", kind.id}, {"owner", to_string(*owner)}, {"settlement", s_.id.value}});
    }

private:
    // Holds back development kinds that employ people when there is no spare adult to staff them.
    // Essential and bootstrap kinds, and those with no crew, pass without the count.
    bool employment_gate_closed(const BusinessKindDef& kind) {
        if (!kind.development || kind.max_workers == 0 || kind.essential || kind.bootstrap) return false;
        if (!gate_known_) {
            // Closed while there are no more adults than jobs; counting
            // stops at the first adult beyond them.
            std::size_t adults = 0;
            for (const auto& [id, c] : s_.population.citizens) {
                if (is_adult(c.age_days) && ++adults > e_.jobs.size()) break;
            }
            // With 4 jobs, 4 adults close the gate; with 3 jobs the count stops at the fourth
            // adult and the gate is open.
            gate_closed_ = adults <= e_.jobs.size();
            gate_known_ = true;
        }
        return gate_closed_;
    }

    bool food() {
        if (!food_known_) {
            food_ = food_producible(terms_, e_);
            food_known_ = true;
        }
        return food_;
    }

    std::uint64_t desire(const pellmark::DevelopmentRule& rule) const {
        return development_desire(rule, citizens_, s_.culture);
    }

    // Whether richest_household_with(amount) would find a household.
    bool some_household_holds(std::int64_t amount) {
        if (!richest_known_) {
            // The lowest possible amount lets every household qualify, so one search yields the
            // top balance and later questions become a comparison.
            const auto h = richest_household_with(s_.population, e_.accounts, std::numeric_limits<std::int64_t>::min());
            any_household_ = h.has_value();
            // The 0 stored without a household is told apart from a real balance of 0 by
            // any_household_.
            richest_ = h ? balance_of(e_.accounts, household_owner(*h)) : 0;
            richest_known_ = true;
        }
        return any_household_ && richest_ >= amount;
    }

    bool short_of(std::uint64_t good) const {
        // A good without an entry is not short.
        auto it = e_.shortages.find(good);
        return it != e_.shortages.end() && it->second > kShortageThreshold;
    }

    bool housing_wanted() {
        if (!food()) return false;
        if (!household_unhoused_known_) {
            household_unhoused_ = choose_resident_household(s_, kinds_).has_value();
            household_unhoused_known_ = true;
        }
        return household_unhoused_;
    }

    bool new_kind_wanted(std::uint64_t k, const BusinessKindDef& kind) {
        // A development rule settles the matter alone, ahead of bootstrap, output and housing.
        if (kind.development) return food() && desire(*kind.development) > 0;
        if (kind.bootstrap) return true;
        if (kind.output_good) {
            const auto& out = terms_.kinds[k].output;
            // A producer on a food chain is wanted without any shortage; others wait until their
            // output runs short. An output that could not be resolved means no.
            return out && (s_.construction.leads_to_food[k] != 0 || short_of(*out));
        }
        if (kind.residential_capacity > 0) return housing_wanted();
        if (kind.id == "bank") return food() && citizens_ >= kFirstBankCitizens;
        return citizens_ >= kFirstServiceCitizens;
    }

    bool another_wanted(std::uint64_t k, const BusinessKindDef& kind) {
        if (tally_[k].understaffed) return false;
        const KindGoods& made = terms_.kinds[k];
        // When an input could not be resolved there is no telling whether it is on hand, so the
        // kind does not grow.
        if (!made.inputs_known) return false;
        // Must come before the loop below, which indexes first_; that table is empty until it has
        // been listed.
        if (!made.inputs.empty()) list_members();
        for (const KindInput& input : made.inputs) {
            const std::size_t g = input.good;
            auto store = e_.stocks.find(g);
            // Adds up the settlement's store and the stock of all the kind's own businesses. Any
            // positive total will do, but each input needs one.
            float held = store == e_.stocks.end() ? 0.0f : store->second;
            for (std::size_t i = first_[k]; i < first_[k + 1]; ++i) {
                // Looked up by id: a business created earlier in the run
                // may have moved the others.
                const auto member = e_.businesses.find(members_[i]);
                if (member == e_.businesses.end()) continue;
                const auto& stock = member->second.stock;
                if (auto own = stock.find(g); own != stock.end()) held += own->second;
            }
            // Written as a negation so that a NaN total also counts as nothing held.
            if (!(held > 0.0f)) return false;
        }
        if (kind.development) return food() && tally_[k].count < desire(*kind.development);
        if (kind.output_good) {
            const auto& out = made.output;
            if (!out) return false;
            if (short_of(*out)) return true;
            // Without a shortage, an essential private-property producer can still be added if a
            // household is very rich: at cost 100 it must hold 20 * 100 = 2000.
            return s_.institutions.property == PropertyRegime::Private && kind.essential &&
                   kind.construction_cost_money > 0 &&
                   some_household_holds(saturating_mul(kEssentialWealthFactor, kind.construction_cost_money));
        }
        if (kind.residential_capacity > 0) return housing_wanted();
        if (kind.id == "bank") return false;
        if (citizens_ < kFirstServiceCitizens) return false;
        // The allowance grows by one per 150 citizens above 45: 194 give floor(149 / 150) + 1 = 1,
        // and 195 give floor(150 / 150) + 1 = 2.
        const float allowed =
            std::floor((static_cast<float>(citizens_) - static_cast<float>(kFirstServiceCitizens)) /
                       kCitizensPerExtraService) +
            1.0f;
        return static_cast<float>(tally_[k].count) < allowed;
    }

    // The businesses of each kind as the run began, each group in id order:
    // listed at the first need, leaving out those the run has created.
    void list_members() {
        if (members_listed_) return;
        const auto counted = [&](BusinessId id, const Business& b) {
            return b.kind < tally_.size() && std::find(created_.begin(), created_.end(), id) == created_.end();
        };
        first_.assign(kinds_.size() + 1, 0);
        for (const auto& [id, b] : e_.businesses) {
            // Counts go one slot to the right, so that the running sum below turns them into start
            // positions.
            if (counted(id, b)) ++first_[b.kind + 1];
        }
        // Kinds with 2, 0 and 1 businesses give first_ = 0, 2, 2, 3: the middle kind has an empty
        // range and the last one starts at 2.
        for (std::size_t k = 0; k < kinds_.size(); ++k) first_[k + 1] += first_[k];
        members_.resize(first_.back());
        // Write positions are a copy, because first_ itself must keep the starts.
        std::vector<std::size_t> next(first_.begin(), first_.end() - 1);
        for (const auto& [id, b] : e_.businesses) {
            if (counted(id, b)) members_[next[b.kind]++] = id;
        }
        members_listed_ = true;
    }

    bool has_sites(std::uint64_t k) const { return k < sited_.size() && sited_[k] != 0; }

    // A kind that already has its share of its group waits while another
    // kind of the group, not yet present and with a site, is wanted.
    bool diversity_holds_back(std::uint64_t k, const BusinessKindDef& kind) const {
        // A limit of 0 means no limit.
        if (!kind.diversity_group || kind.diversity_limit == 0 || tally_[k].count < kind.diversity_limit) return false;
        for (std::size_t o = 0; o < kinds_.size(); ++o) {
            if (o == k) continue;
            const BusinessKindDef& other = kinds_[o];
            if (other.diversity_group != kind.diversity_group || tally_[o].count > 0) continue;
            // A rival that could not be built anyway must not block this kind.
            if (excluded_by_ownership(other, s_.institutions) || !has_sites(o)) continue;
            // Only a development rule or a short output makes a rival count as wanted; a plain
            // service or housing kind never holds others back.
            if (other.development && desire(*other.development) > 0) return true;
            if (other.output_good) {
                if (const auto& out = terms_.kinds[o].output; out && short_of(*out)) return true;
            }
        }
        return false;
    }

    // One unknown good fails the whole list, and the caller then drops the kind for this run.
    bool resolve_materials(const BusinessKindDef& kind, std::vector<std::pair<std::uint64_t, float>>& materials) const {
        for (const auto& [good_id, quantity] : kind.construction_cost_goods) {
            const auto g = goods_.position(good_id);
            if (!g) return false;
            materials.emplace_back(*g, quantity);
        }
        if (kind.requires_tools && !goods_.empty()) {
            const auto tools = goods_.position("tools");
            // When tools are already among the construction goods, that quantity stands and no
            // second entry is added.
            const bool listed = tools && std::any_of(materials.begin(), materials.end(),
                                                     [&](const auto& m) { return m.first == *tools; });
            if (tools && !listed) {
                // Labour of 40 asks for 40 / 20 = 2 tools; labour of 4 would ask for 0.2 and is
                // raised to 0.5. Where tools are not a known good the building goes ahead without
                // them.
                materials.emplace_back(*tools, platform::nan_max(kind.construction_labor * kToolsPerLabour, kFewestTools));
            }
        }
        return true;
    }

    Settlement& s_;
    SettlementEconomy& e_;
    std::uint64_t day_;
    const BusinessKindSet& kinds_;
    const GoodSet& goods_;
    const DefinitionTerms& terms_;
    std::vector<KindTally> tally_;  // as the run began
    std::vector<char> sited_;       // by kind: the survey lists a site
    std::vector<BusinessId> created_;  // by this run
    bool members_listed_ = false;
    // The businesses of kind k are members_[first_[k]] up to, but not including, members_[first_[k
    // + 1]].
    std::vector<std::size_t> first_;
    std::vector<BusinessId> members_;
    std::uint64_t citizens_;
    // Neither changes during a run: new businesses are not yet operating.
    bool food_known_ = false;
    bool food_ = false;
    // Cleared by consider before it chooses an owner, unlike the other known flags, which hold for
    // the whole run.
    bool richest_known_ = false;
    bool any_household_ = false;
    std::int64_t richest_ = 0;
    bool gate_known_ = false;
    bool gate_closed_ = false;
    // Nor this: a new business houses no one yet, and no household changes.
    bool household_unhoused_known_ = false;
    bool household_unhoused_ = false;
};

}  // namespace

std::optional<HouseholdId> richest_household_with(const Population& population, const Accounts& accounts,
                                                  std::int64_t amount) {
    std::optional<HouseholdId> best;
    std::int64_t best_balance = 0;
    for (const auto& [id, household] : population.households) {
        const std::int64_t balance = balance_of(accounts, household_owner(id));
        if (balance < amount) continue;
        // The strict comparison keeps the earlier household among equals, and the test on best
        // lets a negative balance win when nothing better exists.
        if (!best || balance > best_balance) {
            best = id;
            best_balance = balance;
        }
    }
    return best;
}

std::optional<Owner> choose_private_owner(const Population& population, SettlementEconomy& economy,
                                          std::int64_t cost, std::uint64_t day, const BusinessKindSet& kinds) {
    if (const auto h = richest_household_with(population, economy.accounts, cost)) return household_owner(*h);
    // At no cost the search above fails only when no household holds even that much, and there is
    // nothing to borrow for.
    if (cost <= 0) return std::nullopt;
    // Rounded up, so a cost of 1001 needs 501 in hand.
    const auto half = platform::saturating_cast<std::int64_t>(std::ceil(static_cast<float>(cost) / 2.0f));
    const auto h = richest_household_with(population, economy.accounts, half);
    if (!h) return std::nullopt;
    const Owner borrower = household_owner(*h);
    for (const auto& [id, loan] : economy.loans) {
        // A loan from any lender rules the borrower out, and the next richest household is not
        // tried instead.
        if (loan.borrower == borrower) return std::nullopt;
    }
    const auto bank = choose_bank(economy, kinds);
    if (!bank) return std::nullopt;
    const Owner lender = business_owner(*bank);
    const std::int64_t missing = cost - balance_of(economy.accounts, borrower);
    // A cost of 1000 and a balance of 700 leave 300 missing: a bank with 500 can lend it and keep
    // 200, one with 450 cannot.
    if (missing <= 0 || missing > balance_of(economy.accounts, lender) - kLendingBankKeeps) return std::nullopt;
    if (!transfer(economy.accounts, lender, borrower, missing)) return std::nullopt;
    if (!open_loan(economy, lender, borrower, missing, day)) {
        // No loan id left: hand the money back rather than lend it unrecorded.
        (void)transfer(economy.accounts, borrower, lender, missing);
        return std::nullopt;
    }
    return borrower;
}

void run_business_financing(Settlement& settlement, std::uint64_t day, const BusinessKindSet& kinds,
                            const GoodSet& goods, const NaturalSiteSurvey& survey) {
    build_financing_order(settlement.construction.financing_order, kinds);
    build_food_chains(settlement.construction.leads_to_food, kinds, goods);
    // Built after the caches, since new_kind_wanted reads the food-chain flags by kind index.
    Financing financing(settlement, day, kinds, goods, survey);
    for (const std::uint64_t k : settlement.construction.financing_order) {
        // A kept order is checked for length alone, so its indices are checked here.
        if (k < kinds.size()) financing.consider(k);
    }
}

}  // namespace halvane
