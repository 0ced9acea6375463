#include "halvane/src/bin/report/report_model.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace halvane::viewer {
namespace {

// These tables are indexed by the enum's numeric value, so their order must match the enum's. A
// swapped entry would still compile and show the wrong name.
constexpr std::array<const char*, 3> kPropertyNames{"Private", "Communal", "StateOwned"};
constexpr std::array<const char*, 3> kLaborNames{"FreeWage", "Corvee", "Communal"};
constexpr std::array<const char*, 4> kLandAccessNames{"Private", "Communal", "LordGranted", "StateAllocated"};
constexpr std::array<const char*, 3> kTaxBaseNames{"Income", "Production", "Head"};
constexpr std::array<const char*, 4> kAuthorityNames{"Decentralized", "Autocratic", "Council", "Republican"};
constexpr std::array<const char*, 5> kSuccessionNames{"Hereditary", "Elective", "Military", "Religious", "Informal"};
constexpr std::array<const char*, 5> kLegitimacyNames{"Lineage", "Religious", "Military", "Popular", "Traditional"};
constexpr std::array<const char*, 4> kAdministrationNames{"Local", "Feudal", "Provincial", "Centralized"};

template <std::size_t N, class E>
const char* name_of(const std::array<const char*, N>& names, E value) {
    // A value outside the table, such as 4 with three names, reads as "?" instead of running past
    // the end. A negative one becomes a huge index and ends the same way.
    const auto i = static_cast<std::size_t>(value);
    return i < N ? names[i] : "?";
}

// The argument has to be exactly one of the two 64-bit types: a 32-bit one converts equally well
// to both, and the call would be ambiguous.
std::string decimal(std::uint64_t v) { return fmt::format("{}", v); }
std::string decimal(std::int64_t v) { return fmt::format("{}", v); }

// "+" before values that are not negative, -0 included.
std::string signed_two(float v) { return fmt::format("{:+.2f}", v + 0.0f); }

}  // namespace

// Population 0 is what counts as dead. The leading space belongs to the marker, so it can be
// appended to a name and leaves no trailing blank for the living.
std::string dead_marker(const SettlementView& view) { return view.summary.population == 0 ? " [DEAD]" : ""; }

// The id tells settlements of the same name apart: name "Arda", population 0 and id 7 give "Arda
// [DEAD] — #7".
std::string chooser_text(const SettlementView& view) {
    return fmt::format("{}{} \u2014 #{}", view.name, dead_marker(view), view.id.value);
}

// Falls back to the first row when nothing is selected or the selected settlement is not in the
// list. It also returns 0 for an empty list, so the caller has to check for that before indexing.
std::size_t chosen_index(const std::vector<SettlementView>& views, const std::optional<SettlementId>& selection) {
    if (selection) {
        for (std::size_t i = 0; i < views.size(); ++i) {
            if (views[i].id == *selection) return i;
        }
    }
    return 0;
}

void apply_chooser_pick(std::optional<SettlementId>& selection, const std::vector<SettlementView>& views,
                        std::size_t chosen, std::size_t picked) {
    // A pick equal to the shown row changes nothing. With no selection, row 0 is shown as the
    // fallback, and picking it again leaves the selection empty instead of fixing it to that
    // settlement. An index past the list is ignored.
    if (picked != chosen && picked < views.size()) selection = views[picked].id;
}

ReportHeader report_header(const SettlementView& view) {
    ReportHeader h;
    h.dead = view.summary.population == 0;
    h.heading = view.name + dead_marker(view);
    h.id_line = fmt::format("Settlement #{} \u00b7 chunk ({}, {})", view.id.value, view.chunk_x, view.chunk_y);
    h.colony_line = view.colony_line;
    // Years have 365 days with no leap days, and counting starts at 0: day 730 reads "Year 2.00".
    // The division is done in double so that high day counts keep their decimals.
    h.day_line = fmt::format("Day {} \u00b7 Year {:.2f}", view.summary.day, static_cast<double>(view.summary.day) / 365.0);
    return h;
}

namespace {
// An empty sum is -0.0, and a tiny negative rounds to it: both read as 0.
std::string fixed_without_negative_zero(double value, int decimals) {
    std::string text = fmt::format("{:.{}f}", value, decimals);
    // Looks at the rounded text, not the value, since only rounding shows whether any digit is
    // left: -0.04 with one decimal prints "-0.0" and loses its sign, while -0.06 prints "-0.1" and
    // keeps it.
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}
std::string tenths_without_negative_zero(float value) { return fixed_without_negative_zero(value, 1); }
}  // namespace

// Counts print whole. Only the food deficit is fractional, and it goes through the helper above so
// that no deficit reads "0.0".
std::vector<GridRow> people_grid(const SettlementSummary& s) {
    return {
        grid_row("Population", decimal(s.population)),
        grid_row("Adults / children", fmt::format("{} / {}", s.adults, s.children)),
        grid_row("Households", decimal(s.households)),
        grid_row("Employed", decimal(s.employed)),
        grid_row("People housed", decimal(s.people_housed)),
        grid_row("People unhoused", decimal(s.people_unhoused)),
        grid_row("Hungry households", decimal(s.hungry_households)),
        grid_row("Food deficit", tenths_without_negative_zero(s.food_deficit)),
    };
}

// The order here is the order of the rows on screen. Land is rounded to whole tiles, so 12.4 reads
// "12 tiles".
std::vector<GridRow> economy_grid(const SettlementSummary& s) {
    return {
        grid_row("Operational", decimal(s.operational_businesses)),
        grid_row("Building", decimal(s.businesses_in_construction)),
        grid_row("Army reserve", s.army_reserve),
        grid_row("Trained force", s.trained_force),
        grid_row("Treasury", decimal(s.treasury)),
        grid_row("Public spending", decimal(s.public_spending)),
        grid_row("Household debt", decimal(s.household_debt)),
        grid_row("Active loans", decimal(s.active_loans)),
        grid_row("Loan principal", decimal(s.loan_principal)),
        grid_row("Developed land", fixed_without_negative_zero(s.developed_land, 0) + " tiles"),
        grid_row("Land sales", decimal(s.land_sales)),
        grid_row("Cleared ground", decimal(s.cleared_ground)),
    };
}

std::vector<GridRow> buildings_by_type_rows(const SettlementSummary& s) {
    std::vector<GridRow> rows;
    // One row per kind present in the summary, in its iteration order; an empty summary gives no
    // rows.
    for (const auto& [kind, count] : s.businesses_by_kind) rows.push_back(grid_row(kind, decimal(count)));
    return rows;
}

std::vector<GoodsPriceRow> goods_and_prices_rows(const SettlementSummary& s) {
    std::vector<GoodsPriceRow> rows;
    for (const auto& [good, pool] : s.stock_by_good) {
        // The stock decides which goods appear. A good in stock without a price gets a dash, so it
        // cannot be mistaken for one that costs 0.00; a good with a price but no stock entry has
        // no row. find is used because the summary is const and a missing price must not be added.
        const auto price = s.price_by_good.find(good);
        rows.push_back({good, fmt::format("{:.1f}", pool),
                        price == s.price_by_good.end() ? std::string("\u2014") : fmt::format("{:.2f}", price->second)});
    }
    return rows;
}

std::vector<std::string> trade_list_lines(const std::vector<std::string>& lines) {
    // An empty list becomes one placeholder line, so the section is never blank.
    if (lines.empty()) return {"None yet"};
    return lines;
}

std::vector<GridRow> institutions_grid(const SettlementSummary& s) {
    // Rates are stored as fractions and shown as whole percentages: a tax_rate of 0.25 on the
    // first tax base reads "25% Income".
    const Institutions& in = s.institutions;
    return {
        grid_row("Property", name_of(kPropertyNames, in.property)),
        grid_row("Labor", name_of(kLaborNames, in.labor)),
        grid_row("Land access", name_of(kLandAccessNames, in.land_access)),
        grid_row("Tax", fmt::format("{:.0f}% {}", in.tax_rate * 100.0f, name_of(kTaxBaseNames, in.tax_base))),
        grid_row("Market freedom", fmt::format("{:.0f}%", in.market_freedom * 100.0f)),
        grid_row("Redistribution", fmt::format("{:.0f}%", in.redistribution * 100.0f)),
    };
}

std::vector<GridRow> expansion_grid(const SettlementSummary& s) {
    // Distances are already in kilometres and are only rounded. The party share is a fraction, so
    // 0.05 reads "5% of households", and the interval is turned from days into years of 365 days,
    // so 730 reads "2.0 years".
    const ColonisationPolicy& c = s.colonisation;
    return {
        grid_row("Claimed ground", fmt::format("{:.0f} km", c.claimed_ground_km)),
        grid_row("Colony spacing", fmt::format("{:.0f} km", c.colony_spacing_km)),
        grid_row("Colonizing range", fmt::format("{:.0f} km", c.colonizing_range_km)),
        grid_row("Governed from up to", fmt::format("{:.0f} km", c.governed_range_km)),
        grid_row("Party size", fmt::format("{:.0f}% of households", c.party_share * 100.0f)),
        grid_row("Venture interval",
                 fmt::format("{:.1f} years", static_cast<float>(c.venture_interval_days) / 365.0f)),
    };
}

std::vector<CultureBar> culture_bars(const SettlementSummary& s) {
    const pellmark::CulturalValues& v = s.culture.values;
    // The array fixes the order of the bars. The labels are literals, so the pointers stay valid.
    const std::array<std::pair<const char*, float>, 10> values{{
        {"Hierarchy", v.hierarchy},
        {"Collectivism", v.collectivism},
        {"Militarism", v.militarism},
        {"Tradition", v.tradition},
        {"Openness", v.openness},
        {"Spirituality", v.spirituality},
        {"Expansionism", v.expansionism},
        {"Nature affinity", v.nature_affinity},
        {"Private property", v.private_property},
        {"Monumentalism", v.monumentalism},
    }};
    std::vector<CultureBar> bars;
    // The text shows the value as it is, while the bar's fill is held between 0 and 1: a value of
    // 1.2 reads "1.20" beside a full bar.
    for (const auto& [label, value] : values)
        bars.push_back({fmt::format("{}: {:.2f}", label, value), std::clamp(value, 0.0f, 1.0f)});
    return bars;
}

std::vector<std::string> government_lines(const SettlementSummary& s) {
    // Each name comes from the table of its own enum, so a value without a name shows as "?" and
    // the line stays.
    const pellmark::Government& g = s.culture.government;
    return {
        fmt::format("Government: {}", name_of(kAuthorityNames, g.authority)),
        fmt::format("Succession: {}", name_of(kSuccessionNames, g.succession)),
        fmt::format("Legitimacy: {}", name_of(kLegitimacyNames, g.legitimacy)),
        fmt::format("Administration: {}", name_of(kAdministrationNames, g.administration)),
    };
}

std::string relationships_header(const SettlementView& view) {
    return fmt::format("{} relationships", view.relations.size());
}

RelationshipCard relationship_card(const SettlementRelationView& r) {
    RelationshipCard card;
    card.title = fmt::format("{} ({})", r.name, r.civilisation_name);
    // The first six rows can pull either way and carry a sign, so 0.5 reads "+0.50"; fear,
    // grievance and dependency print without a plus, as "0.50".
    card.rows = {
        grid_row("Opinion", signed_two(r.opinion)),
        grid_row("Distance pressure", signed_two(r.distance_pressure)),
        grid_row("Natural", signed_two(r.natural)),
        grid_row("Historical", signed_two(r.historical)),
        grid_row("Strategic", signed_two(r.strategic)),
        grid_row("Trust", signed_two(r.trust)),
        grid_row("Fear", fmt::format("{:.2f}", r.fear)),
        grid_row("Grievance", fmt::format("{:.2f}", r.grievance)),
        grid_row("Dependency", fmt::format("{:.2f}", r.dependency)),
    };
    card.treaty_line = r.treaty_line;
    return card;
}

std::string world_state_line(const ViewSnapshot& snapshot) { return fmt::format("World state at day {}", snapshot.day); }

std::string titled_list_header(const char* title, std::size_t count) { return fmt::format("{} ({})", title, count); }

// ImGui builds the widget's id only from "###" and what follows it. The shown part may therefore
// change, for example with a count in it, without the section losing its open or closed state,
// provided the key stays the same and is unique in its window.
std::string section_label(std::string_view shown, std::string_view key) { return fmt::format("{}###{}", shown, key); }

std::vector<TitledList> diplomacy_lists(const ViewSnapshot& s) {
    // Holds pointers, so no list is copied. The result points into the snapshot's vectors as well,
    // and the snapshot has to outlive it.
    const std::array<std::pair<const char*, const std::vector<std::string>*>, 11> lists{{
        {"Active wars", &s.active_wars},
        {"Campaigns in transit", &s.campaigns_in_transit},
        {"Settler parties on the road", &s.settler_parties},
        {"Colonies", &s.colonies},
        {"Civilization attitudes", &s.civilization_attitudes},
        {"Treaties and access", &s.treaties_and_access},
        {"Pending diplomatic actions", &s.pending_actions},
        {"Pending proposals", &s.pending_proposals},
        {"Occupations", &s.occupations},
        {"Tribute", &s.tributes},
        {"Recent diplomatic events", &s.recent_events},
    }};
    std::vector<TitledList> out;
    // Empty lists are kept and show "(0)" in their header, so the sections stay in the same places
    // from one snapshot to the next.
    for (const auto& [title, lines] : lists) out.push_back({title, titled_list_header(title, lines->size()), lines});
    return out;
}

std::shared_ptr<const ViewSnapshot> report_snapshot_for_frame(const std::shared_ptr<const ViewSnapshot>& newest,
                                                              const std::shared_ptr<const ViewSnapshot>& shown,
                                                              bool button_held_over_report) {
    // While the button is held over the report, the snapshot already shown stays, so that rows do
    // not shift between press and release. A snapshot of another world ends the hold at once, and
    // when either pointer is null the newest is returned, which may itself be null.
    if (button_held_over_report && newest && shown && shown->world_id == newest->world_id) return shown;
    return newest;
}

}  // namespace halvane::viewer
