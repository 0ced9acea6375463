#include "halvane/src/lib/systems/wages.hpp"

#include <cmath>
#include <map>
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
    std::map<HouseholdId, std::uint64_t> household_workers;
    for (const auto& [citizen, business] : economy.jobs) {
        auto it = population.citizens.find(citizen);
        if (it != population.citizens.end()) ++household_workers[it->second.household];
    }
    float food_price = 0.0f;
    if (auto food = goods.position("food")) food_price = current_price(economy, goods, *food);
    if (economy.businesses.empty()) return;

    const float freedom = institutions.market_freedom;
    std::vector<Wage> wages;
    for (const auto& [id, business] : economy.businesses) {
        if (business.workers.empty()) continue;
        const auto& kind = kinds[business.kind];
        float value = kWageWithoutOutput;
        if (kind.output_good) {
            const auto o = goods.position(*kind.output_good);
            value = o ? current_price(economy, goods, *o) * kind.output_per_worker * kOutputShare : 0.0f;
        }
        const auto base = platform::round_to<std::int64_t>(value * freedom);
        for (CitizenId worker : business.workers) {
            auto c = population.citizens.find(worker);
            if (c == population.citizens.end()) continue;
            const HouseholdId household = c->second.household;
            std::int64_t floor = 0;
            if (institutions.property == PropertyRegime::Private) {
                auto h = population.households.find(household);
                const float members = h == population.households.end() ? 1.0f : static_cast<float>(h->second.members.size());
                auto hw = household_workers.find(household);
                const float earners = hw == household_workers.end() ? 1.0f : static_cast<float>(hw->second);
                floor = platform::saturating_cast<std::int64_t>(
                    std::ceil(members * kFoodPerPerson * food_price * freedom / earners));
            }
            wages.push_back(Wage{business.owner, household_owner(household), std::max(floor, base)});
        }
    }

    const bool log = platform::log::enabled(platform::log::Level::Debug, kTarget);
    for (const Wage& w : wages) {
        if (balance_of(economy.accounts, w.payer) >= w.amount) {
            credit_account(economy.accounts, w.payer, -w.amount, false);
            credit_account(economy.accounts, w.payee, w.amount, true);
        } else if (log) {
            platform::log::debug(kTarget, "wage payment skipped: insufficient funds",
                                 {{"from", to_string(w.payer)}, {"to", to_string(w.payee)}});
        }
    }
}

}  // namespace halvane
