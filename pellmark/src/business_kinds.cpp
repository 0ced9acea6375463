/*
 * Loads the business kinds folder into a DefinitionSet and refuses data outside the accepted
 * rules. A load parses all files first, then takes each record in turn through
 * check_business_kind, which ends in check_business_kind_values, and inserts it. Good ids are
 * compared in a separate pass that needs the finished kinds and the goods. Checks stop at the
 * first fault and return it as a Status, so their order decides which message the reader of a
 * faulty file sees.
 */
#include "pellmark/src/business_kinds.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "pellmark/src/business_kind_json.hpp"
#include "pellmark/src/definition_folder.hpp"
#include "pellmark/src/value_bounds.hpp"

namespace pellmark {

namespace {

// The isfinite test turns away infinity, which a plain `> 0` would let through.
bool positive_finite(float v) { return std::isfinite(v) && v > 0.0f; }

}  // namespace

platform::Status check_business_kind(const BusinessKindDef& kind) {
    // Businesses, sites and messages name a kind by its id.
    if (auto st = check_text("a business kind", field_text("id"), kind.id, true); !st) return st;
    // Built only after the id has passed, so later messages never quote an empty id or one with
    // control characters.
    const std::string owner = fmt::format("business `{}`", kind.id);
    if (auto st = check_text(owner, field_text("name"), kind.name, false); !st) return st;

    const EnvironmentRequirements& env = kind.environment;
    // Takes in negative and non-finite radii as well as 0. Without requirements the radius is not
    // looked at, so a lone radius of -5 passes.
    if (has_requirements(env) && !positive_finite(env.search_radius_km))
        return platform::fail(
            fmt::format("business `{}` has environmental requirements but a zero search radius", kind.id));
    // Every survey scans the disc of this radius around each settlement: a
    // radius of thousands of kilometres scans the whole world every month.
    if (has_requirements(env)) {
        // The `true` leaves the lower bound itself out of the range: 10 passes, 10.001 does not.
        if (auto st = check_float(owner, field_text("environment.search_radius_km"), env.search_radius_km,
                                  {0.0f, kMaxSearchRadiusKm, true});
            !st) {
            return st;
        }
    }

    for (const ResourceSiteClause& clause : env.resource_clauses) {
        if (clause.any_of.empty()) return platform::fail(fmt::format("business `{}` has an empty resource clause", kind.id));
        // The default threshold, the float epsilon, is above 0 and passes; an explicit 0 fails.
        if (!positive_finite(clause.min_abundance))
            return platform::fail(fmt::format("business `{}` has an invalid resource abundance threshold", kind.id));
    }

    // Pointers to the optionals let one loop tell an unset bound from a set one. The order here is
    // the order of reporting: an infinite `humidity_min` is named before an infinite
    // `coast_distance_max`.
    const std::pair<const char*, const std::optional<float>*> bounds[] = {
        {"elevation_min", &env.elevation_min}, {"elevation_max", &env.elevation_max},
        {"humidity_min", &env.humidity_min},   {"humidity_max", &env.humidity_max},
        {"coast_distance_max", &env.coast_distance_max},
    };
    for (const auto& [key, bound] : bounds) {
        // The first star reaches the optional, the second its value.
        if (bound->has_value() && !std::isfinite(**bound))
            return platform::fail(fmt::format("business `{}` has a non-finite `{}`", kind.id, key));
    }
    // Both values are finite by now, so NaN cannot slip past the comparison. Equal bounds pass and
    // a single bound has nothing to contradict.
    if (env.elevation_min && env.elevation_max && *env.elevation_max < *env.elevation_min)
        return platform::fail(fmt::format("business `{}` has elevation_min above elevation_max", kind.id));
    if (env.humidity_min && env.humidity_max && *env.humidity_max < *env.humidity_min)
        return platform::fail(fmt::format("business `{}` has humidity_min above humidity_max", kind.id));

    // Parcel allocation cannot cut a parcel without width or depth.
    if (kind.site.frontage == 0) return platform::fail(fmt::format("business `{}` has a zero site frontage", kind.id));
    if (kind.site.depth == 0) return platform::fail(fmt::format("business `{}` has a zero site depth", kind.id));

    // A kind that makes a good needs workers who make some of it.
    if (kind.output_good && kind.max_workers == 0)
        return platform::fail(fmt::format("business `{}` makes `{}` but has a `max_workers` of 0: no one could work it",
                                          kind.id, *kind.output_good));
    // Written as a negation so that NaN fails too. An infinite output gets past this line and is
    // stopped by the range in check_business_kind_values.
    if (kind.output_good && !(kind.output_per_worker > 0.0f))
        return platform::fail(fmt::format("business `{}` makes `{}` but has an `output_per_worker` of {}: its workers "
                                          "would make none",
                                          kind.id, *kind.output_good, value_text(kind.output_per_worker)));

    // The daily economy can only weigh the cultural values it knows.
    if (kind.development) {
        for (const auto& [name, weight] : kind.development->cultural_affinities) {
            // An exact comparison, so `Hierarchy` is as unknown as `greed`.
            const bool known = std::find(kCulturalAffinityNames.begin(), kCulturalAffinityNames.end(), name) !=
                               kCulturalAffinityNames.end();
            if (!known)
                return platform::fail(
                    platform::Error(fmt::format("unknown cultural value `{}` referenced in data", name))
                        .context(fmt::format("business `{}` has an invalid development rule", kind.id)));
        }
    }
    // Runs last so that the more specific messages above win: a frontage of 0 is reported as zero,
    // not as outside 1 to 64.
    return check_business_kind_values(kind);
}

// Repeats the lower bound of 1 for the plot sides, so the ranges also hold for a caller that uses
// this function alone.
platform::Status check_business_kind_values(const BusinessKindDef& kind) {
    const std::string owner = fmt::format("business `{}`", kind.id);
    // Parcels are cut tile by tile: a huge plot makes every day slow.
    if (auto st = check_integer(owner, field_text("site.frontage"), kind.site.frontage, {1, kMaxPlotSide}); !st) return st;
    if (auto st = check_integer(owner, field_text("site.depth"), kind.site.depth, {1, kMaxPlotSide}); !st) return st;
    // A negative cost would pay the builder out of nothing.
    if (auto st = check_integer(owner, field_text("construction_cost_money"), kind.construction_cost_money,
                                {0, kMaxConstructionCost});
        !st) {
        return st;
    }
    // Shared by both lists of goods; the list name and the good go into the message, so the faulty
    // entry can be found. An empty list passes.
    const auto pairs = [&](const char* list, const std::vector<GoodQuantity>& entries) -> platform::Status {
        for (const auto& [good, quantity] : entries) {
            const std::string field = fmt::format("`{}` quantity of `{}`", list, good);
            if (auto st = check_float(owner, field, quantity, kQuantity); !st) return st;
        }
        return {};
    };
    if (auto st = pairs("inputs", kind.inputs); !st) return st;
    // These sit between the two lists of goods because faults are reported in this order.
    const std::pair<const char*, float> numbers[] = {
        {"output_per_worker", kind.output_per_worker},
        {"land_per_worker", kind.land_per_worker},
        {"construction_labor", kind.construction_labor},
    };
    for (const auto& [field, value] : numbers) {
        if (auto st = check_float(owner, field_text(field), value, kQuantity); !st) return st;
    }
    if (auto st = pairs("construction_cost_goods", kind.construction_cost_goods); !st) return st;
    if (kind.development) {
        const DevelopmentRule& rule = *kind.development;
        // Each value carries its own range, since a base desire is a share of at most 1 while the
        // populations may go up to the general quantity limit.
        const std::pair<const char*, std::pair<float, FloatRange>> rules[] = {
            {"development.min_population", {rule.min_population, kQuantity}},
            {"development.population_per_instance", {rule.population_per_instance, kQuantity}},
            {"development.base_desire", {rule.base_desire, kUnitShare}},
        };
        for (const auto& [field, value] : rules) {
            if (auto st = check_float(owner, field_text(field), value.first, value.second); !st) return st;
        }
        // Weights may be negative: -0.5 passes, while -1e39 has become minus infinity and fails.
        for (const auto& [name, weight] : rule.cultural_affinities) {
            const std::string field = fmt::format("`development.cultural_affinities` weight of `{}`", name);
            if (auto st = check_float(owner, field, weight, kAffinityWeight); !st) return st;
        }
    }
    return {};
}

platform::Status check_business_kinds_against_goods(const DefinitionSet<BusinessKindDef>& kinds,
                                                    const DefinitionSet<GoodDef>& goods) {
    // Declared outside the loop because the lambda below captures it by reference and uses it to
    // find the file of the kind being checked.
    std::size_t position = 0;
    auto unknown = [&](const BusinessKindDef& kind, const std::string& good, const char* field) {
        return platform::fail(
            in_definition_file(platform::Error(fmt::format("business `{}` names unknown good `{}` in `{}`", kind.id,
                                                           good, field)),
                               kinds.file_of(position)));
    };
    for (; position < kinds.size(); ++position) {
        const BusinessKindDef& kind = kinds[position];
        for (const auto& [good, quantity] : kind.inputs) {
            if (!goods.contains(good)) return unknown(kind, good, "inputs");
        }
        // A kind without an output good has nothing to look up.
        if (kind.output_good && !goods.contains(*kind.output_good)) return unknown(kind, *kind.output_good, "output_good");
        for (const auto& [good, quantity] : kind.construction_cost_goods) {
            if (!goods.contains(good)) return unknown(kind, good, "construction_cost_goods");
        }
    }
    return {};
}

platform::Result<DefinitionSet<BusinessKindDef>> load_business_kinds_from(const std::filesystem::path& data_dir) {
    // Reads the whole folder before any check, so a file that does not parse is reported ahead of
    // a bad value in an earlier file.
    auto kinds = read_definition_files_in<BusinessKindDef>(data_dir, kBusinessKindsFolder);
    if (!kinds) return platform::fail(std::move(kinds.error()));
    DefinitionSet<BusinessKindDef> set;
    for (DefinitionFile<BusinessKindDef>& file : *kinds) {
        // Checking before inserting makes a record's own fault win over a duplicate id.
        if (auto st = check_business_kind(file.record); !st) {
            return platform::fail(in_definition_file(std::move(st.error()), file.path));
        }
        // Only the record is moved from; the path is still needed for the error. For a repeated id
        // the later file is the one named.
        if (auto st = set.insert(std::move(file.record), file.path); !st) {
            return platform::fail(in_definition_file(std::move(st.error()), file.path));
        }
    }
    return set;
}

platform::Result<DefinitionSet<BusinessKindDef>> load_business_kinds() {
    return load_business_kinds_from(resolve_data_dir());
}

}  // namespace pellmark
