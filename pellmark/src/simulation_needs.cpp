/*
 * Judges loaded definitions against what settlements depend on and returns the first lack found as
 * one message. The checks go from broad to narrow, so an empty set is reported as empty and not as
 * lacking a particular entry. Nothing is loaded or changed here: data_dir serves only to name the
 * folder in the message.
 */
#include "pellmark/src/simulation_needs.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "pellmark/src/definition_folder.hpp"
#include "pellmark/src/path_text.hpp"

namespace pellmark {

namespace {

constexpr std::string_view kFood = "food";

// Joined under data_dir, so the message shows where to look: /data gives /data/halvane/goods for
// the goods.
std::string folder_text(const std::filesystem::path& data_dir, std::string_view folder) {
    return path_text(data_dir / folder);
}

}  // namespace

platform::Status check_simulation_needs(const DefinitionSet<GoodDef>& goods,
                                        const DefinitionSet<BusinessKindDef>& kinds,
                                        const std::filesystem::path& data_dir) {
    const std::string goods_folder = folder_text(data_dir, kGoodsFolder);
    const std::string kinds_folder = folder_text(data_dir, kBusinessKindsFolder);
    if (goods.size() == 0) {
        return platform::fail(
            fmt::format("{} defines no goods: settlements need at least the good `food`", goods_folder));
    }
    if (!goods.contains(kFood)) {
        return platform::fail(fmt::format("{} defines no good `food`: settlements eat it and starve without it",
                                          goods_folder));
    }
    if (kinds.size() == 0) {
        return platform::fail(fmt::format("{} defines no business kinds: settlements could build nothing",
                                          kinds_folder));
    }
    // output_good is optional, so its presence is tested before its value is read.
    const auto makes_food = [](const BusinessKindDef& k) { return k.output_good && *k.output_good == kFood; };
    if (std::none_of(kinds.begin(), kinds.end(), makes_food)) {
        return platform::fail(fmt::format(
            "{} defines no business kind whose `output_good` is `food`: settlements could not feed themselves",
            kinds_folder));
    }
    // All three conditions must hold in one kind. An inn with 6 places that makes food does not
    // count, and neither does a townhouse with a development rule.
    const auto houses_on_need = [](const BusinessKindDef& k) {
        return k.residential_capacity > 0 && !k.development && !k.output_good;
    };
    if (std::none_of(kinds.begin(), kinds.end(), houses_on_need)) {
        return platform::fail(fmt::format(
            "{} defines no business kind that houses people on need (a `residential_capacity` above 0, no "
            "`output_good` and no `development` rule, as a cottage has): settlements could not build homes for "
            "their households",
            kinds_folder));
    }
    return {};
}

platform::Status check_founding_civilisations(const std::vector<CivilisationDef>& civilisations,
                                              const std::filesystem::path& data_dir) {
    const auto human = [](const CivilisationDef& c) { return c.species == "human"; };
    // any_of is false for an empty list, so having no civilisations gives the same message as
    // having none that is human.
    if (std::any_of(civilisations.begin(), civilisations.end(), human)) return {};
    return platform::fail(fmt::format(
        "HalvaneEngine requires at least one human civilization: no civilisation in {} has the species \"human\"",
        folder_text(data_dir, kCivilisationsFolder)));
}

}  // namespace pellmark
