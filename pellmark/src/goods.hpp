#pragma once
// Loading the goods folder.

#include <filesystem>

#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"
#include "platform/error.hpp"

namespace pellmark {

// Every good of "halvane/goods" under the data folder, in sorted file order.
platform::Result<DefinitionSet<GoodDef>> load_goods();

// load_goods on a given data folder. Every file is parsed before any id is
// inserted, so a broken file is reported ahead of a duplicate id.
platform::Result<DefinitionSet<GoodDef>> load_goods_from(const std::filesystem::path& data_dir);

}  // namespace pellmark
