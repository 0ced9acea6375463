/*
 * Maps the JSON form of a good onto GoodDef through two static schemas, each built on its first
 * use and shared by later calls. Parsing checks form and types only; ranges are left to
 * check_good.
 */
#include "pellmark/src/good_json.hpp"

namespace pellmark {

namespace json = platform::json;

// The order of the entries is also the order of the array form, as in ["grain","Grain","raw",2],
// so moving one changes what such files mean. Defaulted fields may be left out.
const json::RecordSchema<GoodDef>& json_schema(json::Tag<GoodDef>) {
    static const auto schema = json::RecordSchema<GoodDef>("GoodDef")
                                   .required("id", &GoodDef::id)
                                   .required("name", &GoodDef::name)
                                   .required("category", &GoodDef::category)
                                   .required("base_price", &GoodDef::base_price)
                                   .defaulted("transport_bulk", &GoodDef::transport_bulk)
                                   .defaulted("daily_demand_per_capita", &GoodDef::daily_demand_per_capita)
                                   .defaulted("construction_demand", &GoodDef::construction_demand)
                                   .defaulted("starting_stock_per_settlement", &GoodDef::starting_stock_per_settlement);
    return schema;
}

// Names match exactly: "Raw" is refused.
const json::EnumSchema<GoodCategory>& json_schema(json::Tag<GoodCategory>) {
    static const json::EnumSchema<GoodCategory> schema(
        "GoodCategory",
        {{"raw", GoodCategory::Raw}, {"intermediate", GoodCategory::Intermediate}, {"final", GoodCategory::Final}});
    return schema;
}

template <>
platform::Result<GoodDef> parse_definition<GoodDef>(std::string_view text) {
    return json::from_json<GoodDef>(text);
}

}  // namespace pellmark
