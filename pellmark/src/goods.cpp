#include "pellmark/src/goods.hpp"

#include "pellmark/src/definition_folder.hpp"
#include "pellmark/src/good_json.hpp"

namespace pellmark {

platform::Result<DefinitionSet<GoodDef>> load_goods_from(const std::filesystem::path& data_dir) {
    auto goods = read_definition_folder_in<GoodDef>(data_dir, kGoodsFolder);
    if (!goods) return platform::fail(std::move(goods.error()));
    DefinitionSet<GoodDef> set;
    for (GoodDef& good : *goods) {
        if (auto st = set.insert(std::move(good)); !st) return platform::fail(std::move(st.error()));
    }
    return set;
}

platform::Result<DefinitionSet<GoodDef>> load_goods() { return load_goods_from(resolve_data_dir()); }

}  // namespace pellmark
