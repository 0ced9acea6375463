#pragma once
// Loading the goods folder.

#include <filesystem>

#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"
#include "platform/error.hpp"

namespace pellmark {

// Every good of "halvane/goods" under the data folder, in sorted file order.
platform::Result<DefinitionSet<GoodDef>> load_goods();

// load_goods on a given data folder. Every file is parsed before any good is
// checked or inserted, so a broken file is reported ahead of a bad value or a
// duplicate id; those name the file of the good.
platform::Result<DefinitionSet<GoodDef>> load_goods_from(const std::filesystem::path& data_dir);

// One good's id is not empty, its id and name hold no control character,
// and its numbers lie within their meaning: a finite price above 0, a
// finite bulk, demand and starting stock of at least 0, none beyond
// kMaxDefinitionQuantity. Fails naming the good and the field.
platform::Status check_good(const GoodDef& good);

}  // namespace pellmark
