#include "halvane/src/lib/systems/wages.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "halvane/src/lib/economy/market.hpp"
#include "platform/log.hpp"
#include "platform/numeric.hpp"

namespace halvane {
namespace {

constexpr const char* kTarget = "halvane::lib::systems::employment";
constexpr float kWageWithoutOutput = 4.5f;
constexpr float kOutputShare = 0.5f;

struct Wage {
    Owner payer;
    Owner payee;
    std::int64_t amount;
};

}  // namespace

void pay_wages(SettlementEconomy& economy, const Population& population, const Institutions& institutions,
               const GoodSet& goods, const BusinessKindSet& kinds) {
    // Dense per-id tables for this run: each citizen's household (+1, 0 for
    // none), each household's size and employed members. They span the ids
    // that live, from the lowest: an old town's ids are far above zero.
    thread_local std::vector<std::uint32_t> household_of;
    thread_local std::vector<std::uint32_t> members;
    thread_local std::vector<std::uint32_t> earners;
    const std::uint32_t first_citizen = population.citizens.empty() ? 0 : population.citizens.begin()->first.value;
    household_of.assign(population.citizens.empty() ? 0 : population.citizens.rbegin()->first.value + 1u - first_citizen, 0);
    std::uint32_t first_household = population.households.empty() ? 0xFFFFu : population.households.begin()->first.value;
    std::uint32_t end_household = population.households.empty() ? 0 : population.households.rbegin()->first.value + 1u;
    // One walk in turn, on the town's own thread: each step is a store and
    // a compare, too little to share out.
    for (const auto& [id, citizen] : population.citizens) {
        const std::uint32_t h = citizen.household.value;
        household_of[id.value - first_citizen] = h + 1u;
        first_household = std::min(first_household, h);
        end_household = std::max(end_household, h + 1u);
    }
    if (end_household <= first_household) first_household = end_household = 0;
    members.assign(end_household - first_household, 0);
    earners.assign(end_household - first_household, 0);
    for (const auto& [id, h] : population.households) {
        members[id.value - first_household] = static_cast<std::uint32_t>(h.members.size()) + 1u;
    }
    // A household as its slot in `members` and `earners`.
    auto household_of_citizen = [&](CitizenId c) -> std::optional<std::uint32_t> {
        if (c.value < first_citizen) return std::nullopt;
        const std::uint32_t at = c.value - first_citizen;
        if (at >= household_of.size() || household_of[at] == 0) return std::nullopt;
        return household_of[at] - 1u - first_household;
    };

    for (const auto& [citizen, business] : economy.jobs) {
        if (auto h = household_of_citizen(citizen)) ++earners[*h];
    }
    const DefinitionTerms& terms = economy.definition_terms.terms_for(goods, kinds);
    float food_price = 0.0f;
    if (terms.food) food_price = current_price(economy, goods, *terms.food);
    if (economy.businesses.empty()) return;

    const float freedom = institutions.market_freedom;
    thread_local std::vector<Wage> wages;
    wages.clear();
    for (const auto& [id, business] : economy.businesses) {
        if (business.workers.empty()) continue;
        const auto& kind = kinds[business.kind];
        const KindGoods& made = terms.kinds[business.kind];
        float value = kWageWithoutOutput;
        if (made.names_output) {
            value = made.output ? current_price(economy, goods, *made.output) * kind.output_per_worker * kOutputShare
                                : 0.0f;
        }
        const auto base = platform::round_to<std::int64_t>(value * freedom);
        for (CitizenId worker : business.workers) {
            const auto household = household_of_citizen(worker);
            if (!household) continue;
            std::int64_t floor = 0;
            if (institutions.property == PropertyRegime::Private) {
                // A household missing from the map counts as one member, one earner.
                const std::uint32_t m = members[*household];
                const float size = m == 0 ? 1.0f : static_cast<float>(m - 1u);
                const std::uint32_t w = earners[*household];
                const float working = w == 0 ? 1.0f : static_cast<float>(w);
                floor = platform::saturating_cast<std::int64_t>(
                    std::ceil(size * kFoodPerPerson * food_price * freedom / working));
            }
            const HouseholdId payee{static_cast<std::uint16_t>(*household + first_household)};
            wages.push_back(Wage{business.owner, household_owner(payee), std::max(floor, base)});
        }
    }

    const bool log = platform::log::enabled(platform::log::Level::Debug, kTarget);
    Accounts& accounts = economy.accounts;
    const auto no_balance = accounts.balances.end();
    // The last payer's entries, reused while the payer repeats. A payee's
    // entries are two lookups of a slot each; an account is made only for a
    // wage that is paid.
    std::optional<Owner> payer_owner;
    LedgerEntry payer{no_balance, accounts.income.end()};
    for (const Wage& w : wages) {
        if (payer_owner != w.payer || payer.balance == no_balance) {
            payer_owner = w.payer;
            payer = LedgerEntry{accounts.balances.find(w.payer), accounts.income.end()};
        }
        const std::int64_t b = payer.balance == no_balance ? 0 : payer.balance->second;
        if (b >= w.amount) {
            if (payer.balance == no_balance) payer = ledger_entry(accounts, w.payer);
            credit_entry(accounts, payer, -w.amount, false);
            LedgerEntry payee = ledger_entry(accounts, w.payee);
            credit_entry(accounts, payee, w.amount, true);
        } else if (log) {
            platform::log::debug(kTarget, "wage payment skipped: insufficient funds",
                                 {{"from", to_string(w.payer)}, {"to", to_string(w.payee)}});
        }
    }
}

}  // namespace halvane
