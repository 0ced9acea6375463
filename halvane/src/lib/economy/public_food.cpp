/*
 * Feeds the households one after another from the common store, then restocks the public reserve
 * and counts down the free period. Coverage, price and payment terms are fixed before the loop, so
 * all households get the same rate whatever their order. Each one passes through the same stages:
 * free part, paid part, government aid, public reserve, and finally shortfall and hunger. The
 * store, the reserve and the treasury are shared and change as the loop runs, so earlier
 * households can affect what later ones get.
 */
#include "halvane/src/lib/economy/public_food.hpp"

#include <cmath>

#include "halvane/src/lib/economy/market.hpp"
#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/numeric.hpp"

namespace halvane {
namespace {

using platform::nan_max;
using platform::nan_min;

// A share of the need: with a need of 1, missing up to 0.02 still counts as fed.
constexpr float kHungerThreshold = 0.02f;
constexpr float kHungerRecovery = 0.5f;
constexpr float kReserveTargetDays = 14.0f;
constexpr float kLargestReservePurchase = 5.0f;
// Only restocking the reserve respects this floor; food aid may spend the treasury down to 0.
constexpr std::int64_t kGovernmentKeeps = 500;

// Rounds up, so food worth 0.5 costs 1 and a small amount is not free.
std::int64_t money_ceil(float v) { return platform::saturating_cast<std::int64_t>(std::ceil(v)); }

}  // namespace

void supply_household_food(SettlementEconomy& economy, FoodReserveClock clock, const Population& population,
                           const Institutions& institutions, SettlementId settlement, const GoodSet& goods) {
    const auto food = goods.position("food");
    if (!food) return;
    const float people = static_cast<float>(population.citizens.size());
    const Owner government = government_owner(settlement);

    if (!clock.reserve_seeded) {
        // Must run before the countdown at the end: 40 people at 0.25 each for 180 days give 1800.
        economy.stocks[*food] += people * kFoodPerPerson * static_cast<float>(clock.reserve_days);
        clock.reserve_seeded = true;
    }
    const float p = current_price(economy, goods, *food);
    // Every household's shortfall is rewritten below; the entries of
    // households gone or without members are dropped, the rest reused.
    auto& shortfalls = economy.food_shortfall;
    auto shortfall_at = shortfalls.begin();

    const float total = people * kFoodPerPerson;
    float& store = economy.stocks[*food];
    // Without people the coverage is 1, which avoids dividing by zero and records no new shortage.
    const float coverage = total > 0.0f ? nan_min(store / total, 1.0f) : 1.0f;
    float& shortage = economy.shortages[*food];
    shortage = kShortageKeep * shortage + kShortageWeight * clamp_min_max(1.0f - coverage, 0.0f, 1.0f);

    // The countdown comes last, so the run that starts with one day left is still free.
    const bool paying = clock.reserve_days == 0 && institutions.labor == LaborRegime::FreeWage &&
                        institutions.property != PropertyRegime::StateOwned;
    // Market freedom counts twice: it sets the part of the share that is charged and also scales
    // the price. At 0.5 and a price of 2, half the share is charged at 1 per unit.
    const float s = paying ? institutions.market_freedom : 0.0f;
    const float u = s * p;

    // The government's entry, looked up once: map entries stay put while
    // others are added, and none is removed here.
    Accounts& accounts = economy.accounts;
    const auto no_account = accounts.balances.end();
    LedgerEntry treasury{accounts.balances.find(government), accounts.income.end()};
    auto credit_government = [&](std::int64_t amount) {
        // A government without an account gets its entry at the first payment, so aid to later
        // households can draw on it.
        if (treasury.balance == no_account) treasury = ledger_entry(accounts, government);
        credit_entry(accounts, treasury, amount, false);
    };
    auto hunger_at = economy.hunger.begin();
    for (const auto& [id, household] : population.households) {
        if (household.members.empty()) continue;
        const float need = kFoodPerPerson * static_cast<float>(household.members.size());
        const float share = need * coverage;
        const float free = share * (1.0f - s);
        const float payable = share - free;

        const auto account = economy.accounts.balances.find(household_owner(id));
        // A household in debt counts as having nothing, so buying food never deepens the debt.
        const std::int64_t balance =
            account == economy.accounts.balances.end() ? 0 : std::max<std::int64_t>(account->second, 0);
        // Buys only what the balance covers; at a charged price of 0 the payable part is simply
        // free.
        float q = u > 0.0f ? nan_min(static_cast<float>(balance) / u, payable) : payable;
        const std::int64_t cost = money_ceil(u * q);
        if (cost > 0) {
            const std::int64_t paid = std::min(balance, cost);
            if (balance > 0) {
                LedgerEntry entry{account, economy.accounts.income.end()};
                credit_entry(economy.accounts, entry, -paid, false);
                if (institutions.property != PropertyRegime::Private) {
                    credit_government(paid);
                } else {
                    // Under private property no account receives the money, so it is recorded as
                    // leaving the ledger. In the other branch it is a transfer and needs no flow.
                    economy.money_flows.food_purchases += paid;
                }
            }
            // If rounding up made the cost exceed the balance, the amount bought shrinks in
            // proportion to what was paid.
            q = q * static_cast<float>(paid) / static_cast<float>(cost);
        }
        float taken = nan_min(store, free + q);
        store -= taken;

        // Aid is measured against the share, not the need, so it makes up for missing money and
        // not for a store that is short for everyone.
        const float aid = nan_max(share - taken, 0.0f) * institutions.redistribution;
        if (aid > 0.0f) {
            const std::int64_t aid_cost = money_ceil(aid * p);
            if (aid_cost > 0 && treasury.balance != no_account && treasury.balance->second > 0) {
                std::int64_t spent = std::min(treasury.balance->second, aid_cost);
                // A treasury that cannot pay the full cost buys a proportional part.
                const float bought = aid * static_cast<float>(spent) / static_cast<float>(aid_cost);
                const float extra = nan_min(store, bought);
                // Aid pays only for the food the store could deliver.
                if (extra < bought) spent = std::min(spent, money_ceil(extra * p));
                if (spent > 0) {
                    credit_government(-spent);
                    economy.public_spending += spent;
                    economy.money_flows.food_aid += spent;
                }
                store -= extra;
                taken += extra;
            }
        }

        float short_of = nan_max(need - taken, 0.0f);
        // The reserve is free and not rationed: households earlier in the order can empty it.
        if (short_of > 0.0f && economy.food_reserve > 0.0f) {
            const float r = nan_min(short_of, economy.food_reserve);
            economy.food_reserve -= r;
            short_of = nan_max(need - (taken + r), 0.0f);
        }
        while (shortfall_at != shortfalls.end() && shortfall_at->first < id) shortfall_at = shortfalls.erase(shortfall_at);
        // Households and shortfalls are walked side by side in ascending id order, so each entry
        // is found without a search.
        if (shortfall_at != shortfalls.end() && shortfall_at->first == id) {
            shortfall_at->second = short_of;
        } else {
            shortfall_at = shortfalls.emplace_hint(shortfall_at, id, short_of);
        }
        // Steps past the entry just written, or the erasing for the next household would drop it.
        ++shortfall_at;
        while (hunger_at != economy.hunger.end() && hunger_at->first < id) ++hunger_at;
        // Unlike shortfalls, hunger entries of households that are gone are passed over and kept.
        if (hunger_at == economy.hunger.end() || hunger_at->first != id) {
            hunger_at = economy.hunger.emplace_hint(hunger_at, id, 0.0f);
        }
        float& hunger = hunger_at->second;
        if (short_of > kHungerThreshold * need) {
            // Adds the missing fraction, so household size does not matter: 0.5 of 1 and 0.25 of
            // 0.5 both add 0.5.
            hunger += short_of / need;
        } else {
            hunger = nan_max(hunger - kHungerRecovery, 0.0f);
        }
    }

    // What remains belongs to ids after the last household served.
    shortfalls.erase(shortfall_at, shortfalls.end());

    if (p > 0.0f) {
        const float target = people * kFoodPerPerson * kReserveTargetDays;
        const float deficit = nan_max(target - economy.food_reserve, 0.0f);
        if (deficit > 0.0f) {
            const float buy = nan_min(deficit, kLargestReservePurchase);
            const std::int64_t cost = money_ceil(buy * p);
            auto gov = economy.accounts.balances.find(government);
            if (cost > 0 && gov != economy.accounts.balances.end()) {
                // With 505 in the treasury only 5 may be spent, even if the purchase costs 10.
                const std::int64_t spend = std::min(std::max<std::int64_t>(gov->second - kGovernmentKeeps, 0), cost);
                if (spend > 0) {
                    credit_account(economy.accounts, government, -spend, false);
                    // Paying 5 of a cost of 10 for 5 units adds 2.5. This food comes from outside:
                    // the common store is not reduced.
                    economy.food_reserve += buy * static_cast<float>(spend) / static_cast<float>(cost);
                    economy.public_spending += spend;
                    economy.money_flows.reserve_purchases += spend;
                }
            }
        }
    }

    if (clock.reserve_days > 0) --clock.reserve_days;
}

}  // namespace halvane
