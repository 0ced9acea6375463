/*
 * Turns settings structs into JSON trees, and those trees into either document text or the key
 * path of the first value that is not finite. Small builders make one object per section, and two
 * tree functions join them: the world tree is sorted at the end, the resource tree keeps the order
 * of its set calls. Writing and searching start from the same tree, so a reported path is the
 * place where the text would hold null. This works because a number that is not finite becomes a
 * null node as soon as it is wrapped in a value.
 */
#include "corvale/src/settings/settings_document.hpp"

#include <optional>

#include "corvale/src/settings/settings_json.hpp"
#include "platform/json_writer.hpp"

namespace corvale {
namespace {

using platform::json::Value;

// Takes the widest unsigned type so that 64-bit settings keep every digit. The largest seed,
// 18446744073709551615, would be rounded if it went through a double.
Value u(unsigned long long v) { return Value::unsigned_integer(v); }
Value d(double v) { return Value::f64(v); }
// A 32-bit value written as its exact double.
Value w(float v) { return Value::f64(static_cast<double>(v)); }
// A 32-bit value written with its own shortest digits.
Value f(float v) { return Value::f32(v); }
Value b(bool v) { return Value::boolean(v); }
Value s(const std::string& v) { return Value::string(v); }

// Going through u makes each channel a JSON number from 0 to 255, not a character.
Value color(const std::array<std::uint8_t, 3>& c) {
    Value a = Value::array();
    for (auto x : c) a.push(u(x));
    return a;
}

// Coordinates take the widened form of the world document. Their order matters, since a path such
// as "elevation.curve_p1[0]" refers to it.
Value point(const std::array<float, 2>& p) {
    Value a = Value::array();
    for (auto x : p) a.push(w(x));
    return a;
}

// Leaves the key out when there is no value. Writing null instead would make an unset bound look
// like a number that is not finite to find_null. The test is for presence, not truth, so an
// optional holding false is still written.
template <class T, class Make>
void set_if(Value& o, const char* key, const std::optional<T>& v, Make make) {
    if (v) o.set(key, make(*v));
}

// In this and the following builders the helper has to fit the field's type. Using w on a double
// compiles, but narrows the value to 32 bits and loses digits. A key must also match the name the
// parser reads, or the saved document does not load back.
Value tectonic(const TectonicPlatesSettings& t) {
    Value o = Value::object();
    o.set("minimal_distance_between_plate_seeds", u(t.minimal_distance_between_plate_seeds));
    o.set("land_gen_poisson_samples_per_seed", u(t.land_gen_poisson_samples_per_seed));
    o.set("num_plates", u(t.num_plates));
    o.set("use_seed_count_for_plates", b(t.use_seed_count_for_plates));
    o.set("boundary_warp_strength", d(t.boundary_warp_strength));
    o.set("boundary_warp_scale", d(t.boundary_warp_scale));
    o.set("boundary_warp_octaves", u(t.boundary_warp_octaves));
    o.set("boundary_warp_lacunarity", d(t.boundary_warp_lacunarity));
    o.set("boundary_warp_persistence", d(t.boundary_warp_persistence));
    return o;
}

Value land_value(const LandValueSettings& l) {
    Value noise = Value::object();
    noise.set("lacunarity", d(l.noise.lacunarity));
    noise.set("persistence", d(l.noise.persistence));
    noise.set("octaves", u(l.noise.octaves));
    noise.set("scale", d(l.noise.scale));
    Value mask = Value::object();
    mask.set("enabled", b(l.land_mask.enabled));
    mask.set("strength", d(l.land_mask.strength));
    mask.set("radius", d(l.land_mask.radius));
    mask.set("allow_poles", b(l.land_mask.allow_poles));
    mask.set("pole_stretch", d(l.land_mask.pole_stretch));
    mask.set("coast_width", d(l.land_mask.coast_width));
    mask.set("warp_strength", d(l.land_mask.warp_strength));
    mask.set("warp_scale", d(l.land_mask.warp_scale));
    // The two nested objects are complete at this point, because they are moved into the section
    // below. A member set on them after the move would not reach the document.
    Value o = Value::object();
    o.set("continental_plate_probability", d(l.continental_plate_probability));
    o.set("plate_strength", d(l.plate_strength));
    o.set("noise", std::move(noise));
    o.set("boundary_falloff", d(l.boundary_falloff));
    o.set("noise_strength", d(l.noise_strength));
    o.set("inland_sea_max_span", d(l.inland_sea_max_span));
    o.set("inland_lake_max_span", d(l.inland_lake_max_span));
    o.set("land_mask", std::move(mask));
    return o;
}

// Widening keeps the float exactly, at the price of longer text: a beach_height of 0.0001 is
// written as 0.00009999999747378752 and reads back as the same float.
Value elevation(const ElevationSettings& e) {
    Value o = Value::object();
    o.set("plate_vectors_max_speed", w(e.plate_vectors_max_speed));
    o.set("elapsed_time_factor", w(e.elapsed_time_factor));
    o.set("boundary_divergence_threshold", w(e.boundary_divergence_threshold));
    o.set("falloff_radius", w(e.falloff_radius));
    o.set("curve_p1", point(e.curve_p1));
    o.set("curve_p2", point(e.curve_p2));
    o.set("plains_smoothing_radius", w(e.plains_smoothing_radius));
    o.set("beach_height", w(e.beach_height));
    o.set("plain_height", w(e.plain_height));
    o.set("rolling_relief_strength", w(e.rolling_relief_strength));
    o.set("ridge_relief_strength", w(e.ridge_relief_strength));
    o.set("mountain_coast_start", w(e.mountain_coast_start));
    o.set("mountain_coast_full", w(e.mountain_coast_full));
    o.set("mountain_height", w(e.mountain_height));
    o.set("ocean_depth", w(e.ocean_depth));
    return o;
}

Value rainfall(const RainfallSettings& r) {
    Value o = Value::object();
    o.set("wind_direction_degrees", w(r.wind_direction_degrees));
    o.set("ocean_moisture_gain", w(r.ocean_moisture_gain));
    o.set("orographic_rainout", w(r.orographic_rainout));
    o.set("saturation_scale_height", w(r.saturation_scale_height));
    o.set("condensation_efficiency", w(r.condensation_efficiency));
    o.set("land_evapotranspiration", w(r.land_evapotranspiration));
    o.set("evaporation_decay", w(r.evaporation_decay));
    o.set("baseline_rain_fraction", w(r.baseline_rain_fraction));
    o.set("normalize_land_rainfall", b(r.normalize_land_rainfall));
    o.set("normalize_percentile_clip", w(r.normalize_percentile_clip));
    o.set("wind_spread_degrees", w(r.wind_spread_degrees));
    o.set("circulation_bands", u(r.circulation_bands));
    o.set("circulation_band_sharpness", w(r.circulation_band_sharpness));
    return o;
}

Value droplet(const DropletErosionSettings& x) {
    Value o = Value::object();
    o.set("droplets_per_cell", w(x.droplets_per_cell));
    o.set("inertia", w(x.inertia));
    o.set("capacity", w(x.capacity));
    o.set("min_capacity", w(x.min_capacity));
    o.set("deposition_rate", w(x.deposition_rate));
    o.set("erosion_rate", w(x.erosion_rate));
    o.set("erosion_radius", u(x.erosion_radius));
    o.set("gravity", w(x.gravity));
    o.set("evaporation", w(x.evaporation));
    o.set("max_lifetime", u(x.max_lifetime));
    o.set("initial_speed", w(x.initial_speed));
    o.set("initial_water", w(x.initial_water));
    o.set("feedback_passes", u(x.feedback_passes));
    o.set("concurrent_streams", u(x.concurrent_streams));
    o.set("surface_memory_budget_mb", u(x.surface_memory_budget_mb));
    return o;
}

Value hydrology(const HydrologySettings& h) {
    Value o = Value::object();
    o.set("base_flow", w(h.base_flow));
    // A double among this section's 32-bit numbers, so it goes through d and 0.015 stays 0.015.
    // With w it would be written with the digits of the nearest float.
    o.set("river_land_fraction", d(h.river_land_fraction));
    o.set("flat_river_threshold_multiplier", w(h.flat_river_threshold_multiplier));
    o.set("steep_river_threshold_multiplier", w(h.steep_river_threshold_multiplier));
    o.set("river_thinning_radius", u(h.river_thinning_radius));
    o.set("lake_epsilon", w(h.lake_epsilon));
    o.set("min_lake_size", u(h.min_lake_size));
    o.set("lake_rim_width", u(h.lake_rim_width));
    o.set("inland_lake_depth", w(h.inland_lake_depth));
    o.set("hydraulic_erosion_strength", w(h.hydraulic_erosion_strength));
    o.set("hydraulic_erosion_area_exponent", w(h.hydraulic_erosion_area_exponent));
    o.set("hydraulic_erosion_slope_exponent", w(h.hydraulic_erosion_slope_exponent));
    o.set("thermal_talus_angle", w(h.thermal_talus_angle));
    o.set("thermal_erosion_strength", w(h.thermal_erosion_strength));
    o.set("erosion_iterations", u(h.erosion_iterations));
    o.set("elapsed_time_factor", w(h.elapsed_time_factor));
    o.set("land_elevation_floor", w(h.land_elevation_floor));
    // Set last but written second, since sorting moves it to just after base_flow. The position of
    // a set call in the world builders does not affect the text.
    o.set("droplet", droplet(h.droplet));
    return o;
}

Value temperature(const TemperatureSettings& t) {
    Value o = Value::object();
    o.set("climate_minimum", w(t.climate_minimum));
    o.set("climate_maximum", w(t.climate_maximum));
    o.set("elevation_strength", w(t.elevation_strength));
    o.set("latitude_warp_strength", w(t.latitude_warp_strength));
    // A double as well, unlike its neighbour latitude_warp_strength, which is widened from 32
    // bits.
    o.set("latitude_warp_scale", d(t.latitude_warp_scale));
    o.set("latitude_warp_octaves", u(t.latitude_warp_octaves));
    return o;
}

Value regions(const RegionsSettings& r) {
    Value o = Value::object();
    o.set("minimal_distance_between_region_seeds", u(r.minimal_distance_between_region_seeds));
    o.set("region_gen_poisson_samples_per_seed", u(r.region_gen_poisson_samples_per_seed));
    o.set("density_strength", w(r.density_strength));
    o.set("rugosity_weight", w(r.rugosity_weight));
    o.set("river_density_weight", w(r.river_density_weight));
    o.set("elevation_cost_weight", w(r.elevation_cost_weight));
    o.set("slope_cost_weight", w(r.slope_cost_weight));
    o.set("temperature_cost_weight", w(r.temperature_cost_weight));
    o.set("cold_threshold", w(r.cold_threshold));
    o.set("river_cost_weight", w(r.river_cost_weight));
    o.set("water_cost_multiplier", w(r.water_cost_multiplier));
    return o;
}

// A rule with no conditions set becomes an empty object. A land value of false is a condition and
// is written, which keeps it apart from a rule that does not mention land.
Value biome_rule(const BiomeRule& r) {
    Value o = Value::object();
    set_if(o, "land", r.land, b);
    set_if(o, "lake", r.lake, b);
    set_if(o, "river", r.river, b);
    set_if(o, "elevation_min", r.elevation_min, w);
    set_if(o, "elevation_max", r.elevation_max, w);
    set_if(o, "temperature_min", r.temperature_min, w);
    set_if(o, "temperature_max", r.temperature_max, w);
    set_if(o, "humidity_min", r.humidity_min, w);
    set_if(o, "humidity_max", r.humidity_max, w);
    set_if(o, "coast_distance_max", r.coast_distance_max, w);
    return o;
}

Value biome(const BiomeSettings& bs) {
    Value defs = Value::array();
    // Definitions keep the order of the vector; the later sort reorders the members inside each
    // one, not the list.
    for (const auto& def : bs.defs) {
        Value o = Value::object();
        // find_null uses this string to name the entry, which gives paths such as
        // "biome.defs[tundra].when.elevation_min" in place of an index.
        o.set("id", s(def.id));
        o.set("color", color(def.color));
        o.set("water", b(def.water));
        o.set("sea", b(def.sea));
        o.set("spawnable", b(def.spawnable));
        o.set("when", biome_rule(def.when));
        defs.push(std::move(o));
    }
    Value mosaic = Value::object();
    mosaic.set("scale", d(bs.soil_mosaic.scale));
    mosaic.set("octaves", u(bs.soil_mosaic.octaves));
    mosaic.set("lacunarity", d(bs.soil_mosaic.lacunarity));
    mosaic.set("persistence", d(bs.soil_mosaic.persistence));
    mosaic.set("amplitude", w(bs.soil_mosaic.amplitude));
    Value o = Value::object();
    o.set("edge_biome", s(bs.edge_biome));
    o.set("fallback_biome", s(bs.fallback_biome));
    o.set("aridity_base", w(bs.aridity_base));
    o.set("aridity_temperature_weight", w(bs.aridity_temperature_weight));
    o.set("river_humidity_bonus", w(bs.river_humidity_bonus));
    o.set("lake_humidity_bonus", w(bs.lake_humidity_bonus));
    o.set("soil_mosaic", std::move(mosaic));
    o.set("defs", std::move(defs));
    return o;
}

// Differs from biome_rule in two ways. Bounds are written with f, so they keep their short 32-bit
// digits, and the two lists are written even when empty. As the resource tree is not sorted, the
// order of the calls here is the order in the document.
Value resource_rule(const ResourceRule& r) {
    // The spelling of the classes comes from the enum's JSON schema, so there is no second table
    // of names here to keep in step.
    const auto& geology_names = json_schema(platform::json::Tag<GeologyClass>{});
    Value o = Value::object();
    set_if(o, "land", r.land, b);
    set_if(o, "lake", r.lake, b);
    set_if(o, "river", r.river, b);
    Value biomes = Value::array();
    for (const auto& id : r.biomes) biomes.push(s(id));
    o.set("biomes", std::move(biomes));
    Value geology = Value::array();
    for (auto g : r.geology) {
        const std::string* name = geology_names.name_of(g);
        // A class without a name becomes a null entry, not a skipped one, so the other entries
        // keep their positions. The search for nulls then reports it too, with a path ending in
        // "geology[0]" if it is the first.
        geology.push(name ? s(*name) : Value::null());
    }
    o.set("geology", std::move(geology));
    set_if(o, "elevation_min", r.elevation_min, f);
    set_if(o, "elevation_max", r.elevation_max, f);
    set_if(o, "temperature_min", r.temperature_min, f);
    set_if(o, "temperature_max", r.temperature_max, f);
    set_if(o, "humidity_min", r.humidity_min, f);
    set_if(o, "humidity_max", r.humidity_max, f);
    set_if(o, "coast_distance_max", r.coast_distance_max, f);
    return o;
}

}  // namespace

// Serves both saving and the search for values that are not finite. A new field has to be added
// here or in its section's builder; if it is left out, it disappears on saving without an error
// and is not searched either.
Value default_settings_tree(const WorldSettings& ws) {
    Value o = Value::object();
    o.set("seed", u(ws.seed));
    o.set("world_width", u(ws.world_width));
    o.set("world_height", u(ws.world_height));
    o.set("chunk_size", u(ws.chunk_size));
    o.set("zoom", d(ws.zoom));
    o.set("max_generation_dimension", u(ws.max_generation_dimension));
    o.set("water_level_threshold", w(ws.water_level_threshold));
    o.set("tectonic_plates", tectonic(ws.tectonic_plates));
    o.set("land_value", land_value(ws.land_value));
    o.set("elevation", elevation(ws.elevation));
    o.set("rainfall", rainfall(ws.rainfall));
    o.set("hydrology", hydrology(ws.hydrology));
    o.set("temperature", temperature(ws.temperature));
    o.set("regions", regions(ws.regions));
    o.set("biome", biome(ws.biome));
    // One call on the root sorts the nested objects as well. It also decides what "first" means
    // for the search: with both biome.aridity_base and elevation.ocean_depth not finite, the biome
    // one is reported, because its key sorts lower.
    o.sort_keys();
    return o;
}

// There is no sort at the end, so the set calls fix the key order of the saved file: margin width,
// profiles, then resources. Moving a call changes the text of the document.
Value resources_tree(const ResourceSettings& rs) {
    Value o = Value::object();
    o.set("tectonic_margin_width", f(rs.tectonic_margin_width));
    Value profiles = Value::array();
    for (const auto& p : rs.placement_profiles) {
        Value po = Value::object();
        po.set("id", s(p.id));
        po.set("when", resource_rule(p.when));
        profiles.push(std::move(po));
    }
    o.set("placement_profiles", std::move(profiles));
    Value resources = Value::array();
    for (const auto& r : rs.resources) {
        Value ro = Value::object();
        ro.set("id", s(r.id));
        ro.set("name", s(r.name));
        ro.set("color", color(r.color));
        Value placement = Value::array();
        for (const auto& id : r.placement) placement.push(s(id));
        ro.set("placement", std::move(placement));
        ro.set("frequency", f(r.frequency));
        ro.set("richness", f(r.richness));
        Value noise = Value::object();
        noise.set("scale", d(r.noise.scale));
        noise.set("octaves", u(r.noise.octaves));
        noise.set("lacunarity", d(r.noise.lacunarity));
        noise.set("persistence", d(r.noise.persistence));
        ro.set("noise", std::move(noise));
        resources.push(std::move(ro));
    }
    o.set("resources", std::move(resources));
    return o;
}

// A number that is not finite does not make this fail: the text is produced with null in its
// place, and the parser later refuses it. A caller that wants to stop such a save has to ask
// first_non_finite_setting first.
platform::Result<std::string> default_settings_document(const WorldSettings& ws) {
    return default_settings_tree(ws).write();
}

platform::Result<std::string> resources_document(const ResourceSettings& rs) { return resources_tree(rs).write(); }

namespace {

// Depth first, members in document order. An array element that is an
// object with a string "id" is named by that id.
bool find_null(const Value& v, std::string& path) {
    // Covers the end of the recursion: the callers above have already added this value's name to
    // the path.
    if (v.type() == Value::Type::Null) return true;
    // Cutting back to this length after each child removes whatever the child and its own children
    // appended.
    const std::size_t keep = path.size();
    if (v.type() == Value::Type::Object) {
        for (const auto& [key, member] : v.members()) {
            // The dot is left out while the path is empty, so a top-level key gives "biome" and
            // the next level "biome.aridity_base".
            path += keep == 0 ? key : "." + key;
            if (find_null(member, path)) return true;
            path.resize(keep);
        }
    } else if (v.type() == Value::Type::Array) {
        for (std::size_t i = 0; i < v.items().size(); ++i) {
            const Value& item = v.items()[i];
            // The index is the fallback for items without an id, such as the numbers of a curve
            // point, which gives "curve_p2[1]".
            std::string name = std::to_string(i);
            for (const auto& [key, member] : item.members()) {
                if (key == "id" && member.type() == Value::Type::String) name = member.text();
            }
            // Brackets follow the list's key directly, without a dot; the dot comes back with the
            // next member, as in "resources[iron].richness".
            path += "[" + name + "]";
            if (find_null(item, path)) return true;
            path.resize(keep);
        }
    }
    return false;
}

// Gives find_null a string of its own to extend, starting with the prefix. After an unsuccessful
// search that string is dropped and the result is empty.
std::optional<std::string> first_null(const Value& tree, const char* prefix) {
    std::string path = prefix;
    if (!find_null(tree, path)) return std::nullopt;
    return path;
}

}  // namespace

// Builds the whole tree for each call, so it costs about as much as a save without the writing.
// The resources inside ws are not part of that tree and need the call below.
std::optional<std::string> first_non_finite_setting(const WorldSettings& ws) {
    return first_null(default_settings_tree(ws), "");
}

// Searches in declaration order, so a bad tectonic_margin_width is reported before any fault in a
// profile or a resource.
std::optional<std::string> first_non_finite_resource_setting(const ResourceSettings& rs) {
    return first_null(resources_tree(rs), "");
}

}  // namespace corvale
