#pragma once
// The settlement report as data: the chooser, the header lines, every
// section's rows and texts and the eleven titled lists, all from one
// SettlementView of the snapshot. settlement_report_ui.cpp lays it out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvane/src/bin/report/report_grid_row.hpp"
#include "halvane/src/bin/snapshot/view_snapshot.hpp"

namespace halvane::viewer {

inline constexpr const char* kReportWaiting = "A report will appear when generation finishes.";
inline constexpr const char* kNoSettlements = "No viable settlements were founded.";

// " [DEAD]" for a settlement without citizens, else "".
std::string dead_marker(const SettlementView& view);
// "{name}{dead marker} — #{id}".
std::string chooser_text(const SettlementView& view);

// The view the selection names, else the first one. `views` is not empty.
std::size_t chosen_index(const std::vector<SettlementView>& views, const std::optional<SettlementId>& selection);
// The chooser picked `picked` while `chosen` was shown: the selection
// follows only a change.
void apply_chooser_pick(std::optional<SettlementId>& selection, const std::vector<SettlementView>& views,
                        std::size_t chosen, std::size_t picked);

struct ReportHeader {
    bool dead = false;  // "DEAD SETTLEMENT" in red above the heading
    std::string heading;
    std::string id_line;
    std::optional<std::string> colony_line;
    std::string day_line;
};
inline constexpr const char* kDeadSettlement = "DEAD SETTLEMENT";
ReportHeader report_header(const SettlementView& view);

std::vector<GridRow> people_grid(const SettlementSummary& summary);
std::vector<GridRow> economy_grid(const SettlementSummary& summary);
// Kind id and count, ascending by id.
std::vector<GridRow> buildings_by_type_rows(const SettlementSummary& summary);

struct GoodsPriceRow {
    std::string good;
    std::string pool;
    std::string price;  // "—" without a price
    friend bool operator==(const GoodsPriceRow&, const GoodsPriceRow&) = default;
};
std::vector<GoodsPriceRow> goods_and_prices_rows(const SettlementSummary& summary);

// The lines under "Recent imports" or "Recent exports": "None yet" alone
// when there are none.
std::vector<std::string> trade_list_lines(const std::vector<std::string>& lines);

std::vector<GridRow> institutions_grid(const SettlementSummary& summary);
std::vector<GridRow> expansion_grid(const SettlementSummary& summary);

struct CultureBar {
    std::string text;      // "Hierarchy: 1.30"
    float fraction = 0.0f;  // the value clamped to 0..1
    friend bool operator==(const CultureBar&, const CultureBar&) = default;
};
std::vector<CultureBar> culture_bars(const SettlementSummary& summary);
// The bars' fill and the text drawn over it (readable at 4.5:1 or better).
inline constexpr std::array<std::uint8_t, 3> kCultureBarFill{140, 100, 20};
inline constexpr std::array<std::uint8_t, 3> kCultureBarText{255, 255, 255};
// "Government: …", "Succession: …", "Legitimacy: …", "Administration: …".
std::vector<std::string> government_lines(const SettlementSummary& summary);

struct RelationshipCard {
    std::string title;  // "{name} ({civilisation})"
    std::vector<GridRow> rows;
    std::string treaty_line;
};
// "{} relationships".
std::string relationships_header(const SettlementView& view);
inline constexpr const char* kNoForeignSettlements = "No foreign settlements.";
RelationshipCard relationship_card(const SettlementRelationView& relation);

// "World state at day {}".
std::string world_state_line(const ViewSnapshot& snapshot);

struct TitledList {
    const char* title = "";
    std::string header;  // "{title} ({count})"
    const std::vector<std::string>* lines = nullptr;
};
// The eleven lists of "Diplomacy & war" in the order they are shown.
std::vector<TitledList> diplomacy_lists(const ViewSnapshot& snapshot);
std::string titled_list_header(const char* title, std::size_t count);

// The snapshot the report lays out this frame. New snapshots change what
// the report holds above a section (another relationship card, a longer
// line) and so move everything below it: while a button that went down
// over the report is held, and in the frame it is let go, the report keeps
// the snapshot it showed, so that a press and its release act on what was
// under the pointer when the button went down. A new world is shown at once.
std::shared_ptr<const ViewSnapshot> report_snapshot_for_frame(const std::shared_ptr<const ViewSnapshot>& newest,
                                                              const std::shared_ptr<const ViewSnapshot>& shown,
                                                              bool button_held_over_report);

// The toolkit label of a collapsible section that shows `shown` and keeps
// its open state under `key`: a header with a count ("Colonies (17)",
// "3 relationships") stays open or closed while the count changes.
std::string section_label(std::string_view shown, std::string_view key);
inline constexpr const char* kRelationshipsKey = "relationships";

}  // namespace halvane::viewer
