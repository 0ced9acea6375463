#include "halvane/src/lib/economy/market.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/numeric.hpp"

namespace halvane {
namespace {

using platform::nan_max;
using platform::nan_min;

struct Sale {
    std::size_t good;
    Owner seller;
    float quantity;
};

// A business's wish for one of its inputs, before the store's fill.
struct Request {
    std::size_t good;
    Business* business;
    float quantity;
};

// For the town's goods maps and a business's stock alike.
template <class GoodMap>
float value_or_zero(const GoodMap& m, std::uint64_t key) {
    auto it = m.find(key);
    return it == m.end() ? 0.0f : it->second;
}

void smooth(float& average, float observed) {
    average = kShortageKeep * average + kShortageWeight * clamp_min_max(observed, 0.0f, 1.0f);
}

}  // namespace

float spoilage_rate(std::string_view good_id) {
    if (good_id == "flour") return 0.004f;
    if (good_id == "grain") return 0.0008f;
    if (good_id == "food") return 0.002f;
    if (good_id == "wood") return 0.00005f;
    return 0.0002f;
}

float stock_target(const pellmark::GoodDef& good, float daily_demand) {
    float days = 14.0f;
    float floor = 20.0f;
    switch (good.category) {
        case pellmark::GoodCategory::Raw:
            days = good.id == "wood" ? 180.0f : 365.0f;
            floor = good.id == "wood" ? 250.0f : 100.0f;
            break;
        case pellmark::GoodCategory::Intermediate:
            days = 60.0f;
            floor = 40.0f;
            break;
        case pellmark::GoodCategory::Final: break;
    }
    return nan_max(days * daily_demand, floor);
}

float current_price(const SettlementEconomy& economy, const GoodSet& goods, std::size_t good) {
    auto it = economy.prices.find(good);
    return it == economy.prices.end() ? goods[good].base_price : it->second;
}

void run_market(SettlementEconomy& economy, std::size_t citizens, const Institutions& institutions,
                SettlementId settlement, const GoodSet& goods, const BusinessKindSet& kinds) {
    const float people = static_cast<float>(citizens);
    const float freedom = institutions.market_freedom;

    // Each kind's inputs and output and each good's spoilage by good
    // position, looked up once rather than once per business and good.
    const DefinitionTerms& known = economy.definition_terms.terms_for(goods, kinds);
    const std::optional<std::size_t> food = known.food;
    const std::size_t n = goods.size();

    // The citizens' own daily demand of each good.
    thread_local std::vector<float> own_demand;
    own_demand.assign(n, 0.0f);
    for (std::size_t g = 0; g < n; ++g) {
        own_demand[g] = (food && g == *food) ? kFoodPerPerson * people : people * goods[g].daily_demand_per_capita;
    }
    const auto spoilage = [&](std::uint64_t g) { return g < n ? known.spoilage[g] : spoilage_rate(goods[g].id); };

    // 3. The day's demand, by good position; `demanded` marks the goods
    // that have an entry.
    thread_local std::vector<float> demand;
    thread_local std::vector<char> demanded;
    demand.assign(n, 0.0f);
    demanded.assign(n, 0);
    const auto add_demand = [&](std::size_t g, float q) {
        demand[g] += q;
        demanded[g] = 1;
    };
    // Building materials add to the sums after every crew's inputs.
    thread_local std::vector<std::pair<std::size_t, float>> materials;
    materials.clear();

    // 1-2. Spoilage, in the same walk as the demand of the businesses.
    // The common store keeps its entries; one that is not a number is empty.
    for (auto& [g, q] : economy.stocks) q = std::isnan(q) ? 0.0f : q * (1.0f - spoilage(g));
    for (auto& [id, business] : economy.businesses) {
        for (auto& [g, q] : business.stock) q = q * (1.0f - spoilage(g));
        // Not greater than epsilon: a quantity that is not a number goes too.
        erase_if(business.stock, [](const auto& e) { return !(e.second > std::numeric_limits<float>::epsilon()); });
        if (is_operating(business)) {
            const float workers = static_cast<float>(static_cast<std::uint16_t>(business.workers.size()));
            for (const KindInput& input : known.kinds[business.kind].inputs) add_demand(input.good, workers * input.quantity);
        } else if (business.construction) {
            for (const auto& [g, q] : business.construction->materials_due) {
                if (goods[g].construction_demand) materials.emplace_back(g, q);
            }
        }
    }
    for (const auto& [g, q] : materials) add_demand(g, q);
    if (food) add_demand(*food, kFoodPerPerson * people);
    for (std::size_t g = 0; g < n; ++g) {
        if (food && g == *food) continue;
        const float d = own_demand[g];
        if (d > 0.0f) add_demand(g, d);
    }
    auto target = [&](std::size_t g) { return stock_target(goods[g], demand[g]); };

    // 4. What the store lacks to reach its targets.
    thread_local std::vector<float> shortfall;
    shortfall.assign(n, 0.0f);
    for (std::size_t g = 0; g < n; ++g) shortfall[g] = nan_max(target(g) - value_or_zero(economy.stocks, g), 0.0f);

    // 5. Producer sales, at the previous run's prices. The same walk
    // gathers every business's wish for each of its inputs, grouped by good
    // in id order below: neither crews nor owners change while the goods
    // are bought.
    thread_local std::vector<Sale> sales;
    thread_local std::vector<Request> wishes;
    thread_local std::vector<std::size_t> first_wish;
    sales.clear();
    wishes.clear();
    first_wish.assign(n + 1, 0);
    for (auto& [id, business] : economy.businesses) {
        const KindGoods& t = known.kinds[business.kind];
        const float workers = static_cast<float>(static_cast<std::uint16_t>(business.workers.size()));
        for (const KindInput& input : t.firsts) {
            const float need = workers * input.quantity;
            if (!(need > 0.0f)) continue;
            wishes.push_back(Request{input.good, &business, need});
            ++first_wish[input.good + 1];
        }
        if (!is_operating(business) || !t.output) continue;
        const std::size_t o = *t.output;
        float& held = business.stock[o];
        const float sold = nan_min(held, shortfall[o]);
        held -= sold;
        if (sold > 0.0f) {
            sales.push_back(Sale{o, business.owner, sold});
            shortfall[o] -= sold;
        }
    }
    for (const Sale& sale : sales) {
        economy.stocks[sale.good] += sale.quantity;
        if (sale.seller.index() == 2 && institutions.labor != LaborRegime::FreeWage) continue;
        const auto pay =
            platform::round_to<std::int64_t>(sale.quantity * current_price(economy, goods, sale.good) * freedom);
        if (pay > 0) {
            credit_account(economy.accounts, sale.seller, pay, true);
            economy.money_flows.producer_sales += pay;
        }
    }

    // 6. Prices from demand and stock.
    for (std::size_t g = 0; g < n; ++g) {
        const float ratio =
            nan_max(14.0f * demand[g], 5.0f) / nan_max(value_or_zero(economy.stocks, g), 1.0f);
        economy.prices[g] = clamp_min_max(ratio, 0.5f, 3.0f) * goods[g].base_price;
    }

    // 7. Input purchases by businesses, each good in turn.
    thread_local std::vector<Request> requests;
    for (std::size_t g = 0; g < n; ++g) first_wish[g + 1] += first_wish[g];
    requests.resize(wishes.size());
    {
        thread_local std::vector<std::size_t> next;
        next.assign(first_wish.begin(), first_wish.end() - 1);
        for (const Request& w : wishes) requests[next[w.good]++] = w;
    }
    for (std::size_t g = 0; g < n; ++g) {
        if (!demanded[g]) continue;
        const float total = demand[g];
        const float cd = own_demand[g];
        const float b = nan_max(total - cd, 0.0f);
        if (!(b > 0.0f)) {
            if (!(cd > 0.0f)) economy.shortages[g] = kShortageKeep * economy.shortages[g];
            continue;
        }
        const float fill = nan_min(value_or_zero(economy.stocks, g) / b, 1.0f);
        smooth(economy.shortages[g], 1.0f - fill);
        const float unit = current_price(economy, goods, g) * freedom;

        for (std::size_t i = first_wish[g]; i < first_wish[g + 1]; ++i) {
            Business& business = *requests[i].business;
            const Owner& buyer = business.owner;
            float quantity = requests[i].quantity * fill;
            if (buyer.index() != 2) {
                const auto cost = platform::saturating_cast<std::int64_t>(std::ceil(quantity * unit));
                if (cost > 0) {
                    const std::int64_t balance = balance_of(economy.accounts, buyer);
                    const std::int64_t paid = std::min(std::max<std::int64_t>(balance, 0), cost);
                    if (balance > 0) {
                        credit_account(economy.accounts, buyer, -paid, false);
                        economy.money_flows.input_purchases += paid;
                    }
                    quantity = static_cast<float>(paid) * quantity / static_cast<float>(cost);
                }
            }
            float& store = economy.stocks[g];
            const float taken = nan_min(store, quantity);
            store -= taken;
            business.stock[g] += taken;
        }
    }

    // 8. The citizens' consumption of everything but food, free of charge.
    for (std::size_t g = 0; g < n; ++g) {
        if (food && g == *food) continue;
        const float d = own_demand[g];
        if (!(d > 0.0f)) continue;
        float& store = economy.stocks[g];
        const float used = nan_min(store, d);
        store -= used;
        smooth(economy.shortages[g], 1.0f - used / d);
    }

    // 9. The government sells half of every surplus out of the settlement.
    if (institutions.property == PropertyRegime::StateOwned || institutions.labor == LaborRegime::Communal) {
        for (std::size_t g = 0; g < n; ++g) {
            const float surplus = nan_max(value_or_zero(economy.stocks, g) - target(g), 0.0f);
            if (!(surplus > 0.0f)) continue;
            float& store = economy.stocks[g];
            const float removed = nan_min(store, 0.5f * surplus);
            store -= removed;
            const auto revenue = platform::round_to<std::int64_t>(removed * goods[g].base_price);
            if (revenue > 0) {
                credit_account(economy.accounts, government_owner(settlement), revenue, false);
                economy.money_flows.surplus_sales += revenue;
            }
        }
    }
}

}  // namespace halvane
