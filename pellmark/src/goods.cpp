#include "pellmark/src/goods.hpp"

#include <fmt/format.h>

#include "pellmark/src/definition_folder.hpp"
#include "pellmark/src/good_json.hpp"
#include "pellmark/src/value_bounds.hpp"

namespace pellmark {

platform::Status check_good(const GoodDef& good) {
    // Kinds and messages name a good by its id, and lists and logs show its name.
    if (auto st = check_text("a good", field_text("id"), good.id, true); !st) return st;
    const std::string owner = fmt::format("good `{}`", good.id);
    if (auto st = check_text(owner, field_text("name"), good.name, false); !st) return st;
    // A price of zero or below gives goods away or pays for taking them, and
    // a huge one or a huge stock overflows the money it is worth.
    const std::pair<const char*, std::pair<float, FloatRange>> fields[] = {
        {"base_price", {good.base_price, kPositiveQuantity}},
        {"transport_bulk", {good.transport_bulk, kQuantity}},
        {"daily_demand_per_capita", {good.daily_demand_per_capita, kQuantity}},
        {"starting_stock_per_settlement", {good.starting_stock_per_settlement, kQuantity}},
    };
    for (const auto& [field, value] : fields) {
        if (auto st = check_float(owner, field_text(field), value.first, value.second); !st) return st;
    }
    return {};
}

platform::Result<DefinitionSet<GoodDef>> load_goods_from(const std::filesystem::path& data_dir) {
    auto goods = read_definition_files_in<GoodDef>(data_dir, kGoodsFolder);
    if (!goods) return platform::fail(std::move(goods.error()));
    DefinitionSet<GoodDef> set;
    for (DefinitionFile<GoodDef>& file : *goods) {
        if (auto st = check_good(file.record); !st) return platform::fail(in_definition_file(std::move(st.error()), file.path));
        if (auto st = set.insert(std::move(file.record), file.path); !st) {
            return platform::fail(in_definition_file(std::move(st.error()), file.path));
        }
    }
    return set;
}

platform::Result<DefinitionSet<GoodDef>> load_goods() { return load_goods_from(resolve_data_dir()); }

}  // namespace pellmark
