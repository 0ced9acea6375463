#pragma once
// Goods: what settlements stock, trade and consume and businesses make and use.

#include <cstdint>
#include <string>

namespace pellmark {

// The stage of a good.
enum class GoodCategory : std::uint8_t { Raw = 0, Intermediate = 1, Final = 2 };

struct GoodDef {
    std::string id;
    std::string name;
    GoodCategory category = GoodCategory::Raw;
    float base_price = 0.0f;
    float transport_bulk = 1.0f;
    float daily_demand_per_capita = 0.0f;
    bool construction_demand = false;
    float starting_stock_per_settlement = 0.0f;
    friend bool operator==(const GoodDef&, const GoodDef&) = default;
};

}  // namespace pellmark
