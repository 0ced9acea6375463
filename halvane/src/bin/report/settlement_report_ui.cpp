// Sections, in order: panel and chooser; header; people and economy with
// their six sub-sections; relationship cards; the eleven titled lists.
#include <imgui.h>

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "gui/fonts.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"
#include "halvane/src/bin/report/report_model.hpp"
#include "halvane/src/bin/report/settlement_report.hpp"
#include "halvane/src/bin/report/report_grid_row_ui.hpp"
#include "halvane/src/bin/report/text_styles.hpp"

namespace halvane::viewer {
namespace {

// A collapsible section; its identity is its header text.
bool section(const char* header, bool open_at_first) {
    // The default-open flag only seeds the state when ImGui first meets this ID; after that the
    // user's clicks decide.
    const bool open = ImGui::CollapsingHeader(header, open_at_first ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    gui::probe_last_widget(std::string("report_section/") + header);
    return open;
}

// A section whose header carries a count: its identity is `key`, so it
// keeps its open state while the count changes.
bool counted_section(const std::string& header, std::string_view key, bool open_at_first) {
    const bool open = ImGui::CollapsingHeader(section_label(header, key).c_str(),
                                              open_at_first ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    gui::probe_last_widget(std::string("report_section/").append(key));
    return open;
}

// A prepared line, wrapped at the panel's edge instead of cut.
void line_label(const std::string& line, std::string_view probe) {
    gui::wrapped_text(line);
    gui::probe_last_widget(probe);
}

// Each row is a label with its count on the same line, moved to the right edge by measuring the
// count before drawing it.
void buildings_by_type(const SettlementSummary& summary) {
    for (const GridRow& row : buildings_by_type_rows(summary)) {
        ImGui::AlignTextToFramePadding();
        gui::text(row.label);
        // The count right-aligned at the row's end.
        ImGui::PushFont(gui::monospace_font(gui::kBodyFontSize));
        // The monospace font is already pushed, so the width measured is that of the glyphs drawn.
        // Measured before the push, the counts would miss the edge.
        const float w = ImGui::CalcTextSize(row.value.c_str()).x;
        // The offset counts from the window's left edge: with the content ending at 340 and a
        // count 20 wide, the count starts at 320.
        ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
        gui::text(row.value);
        ImGui::PopFont();
    }
}

// The column titles are an ordinary first row in the strong style, not an ImGui header row, so
// they are filled cell by cell like the rows below.
void goods_and_prices(const SettlementSummary& summary) {
    // A false return means no table was begun, and EndTable may then not be called; hence the
    // early return.
    if (!ImGui::BeginTable("goods_and_prices", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableNextRow();
    for (const char* h : {"Good", "Pool", "Price"}) {
        ImGui::TableNextColumn();
        strong_label(h);
    }
    for (const GoodsPriceRow& row : goods_and_prices_rows(summary)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        gui::text(row.good);
        ImGui::TableNextColumn();
        monospace_label(row.pool);
        ImGui::TableNextColumn();
        monospace_label(row.price);
    }
    ImGui::EndTable();
}

// Takes the view, not the summary as its neighbours do, because the import and export lines are
// held there.
void trade(const SettlementView& view) {
    strong_label("Recent imports");
    for (const std::string& line : trade_list_lines(view.import_lines)) gui::wrapped_text(line);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    strong_label("Recent exports");
    for (const std::string& line : trade_list_lines(view.export_lines)) gui::wrapped_text(line);
}

void culture(const SettlementSummary& summary) {
    const float height = ImGui::GetFrameHeight();
    // A bar's text lies over its filled part as often as not: the fill is
    // dark enough for it to read.
    const auto [r, g, b] = kCultureBarFill;
    const auto [tr, tg, tb] = kCultureBarText;
    // ImGui fills a progress bar with the PlotHistogram colour, so that is the slot to override.
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, IM_COL32(r, g, b, 255));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(tr, tg, tb, 255));
    for (const CultureBar& bar : culture_bars(summary)) {
        // A narrow panel still gets bars 96 pixels wide, even if they run past its edge.
        const float width = std::max(ImGui::GetContentRegionAvail().x, 96.0f);
        ImGui::ProgressBar(bar.fraction, ImVec2(width, height), bar.text.c_str());
    }
    // Both colours are popped before the government lines, which are drawn on the panel's own
    // background in its usual text colour.
    ImGui::PopStyleColor(2);
    for (const std::string& line : government_lines(summary)) gui::text(line);
}

// ImGui 1.86 has no bordered group that takes its content's height: the
// card's content is drawn on the upper channel of a splitter, then its
// frame, sized from the finished group, on the lower one.
void relationship_card_ui(const SettlementRelationView& relation, std::size_t position) {
    constexpr float kMargin = 6.0f;
    const RelationshipCard card = relationship_card(relation);
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImDrawListSplitter splitter;
    // Channel 0 is for the frame and channel 1 for the content. The content has to be laid out
    // first, as the frame's height follows from how its lines wrap.
    splitter.Split(list, 2);
    splitter.SetCurrentChannel(list, 1);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // The card's content stays inside its frame: a long name wraps.
    const float inner = std::max(ImGui::GetContentRegionAvail().x - 2.0f * kMargin, 1.0f);
    ImGui::SetCursorScreenPos(ImVec2(start.x + kMargin, start.y + kMargin));
    ImGui::BeginGroup();
    gui::wrapped_text(card.title, inner);
    gui::probe_last_widget("relationship_card/" + std::to_string(position));
    // Each card names its grid "relationship_grid"; the position on the ID stack keeps the grids
    // of different cards apart.
    ImGui::PushID(static_cast<int>(position));
    two_column_grid("relationship_grid", card.rows, inner);
    ImGui::PopID();
    ImGui::PushFont(gui::small_font());
    gui::wrapped_text(card.treaty_line, inner);
    ImGui::PopFont();
    ImGui::EndGroup();
    // Right after EndGroup the last item is the whole group, so this is the lower right corner of
    // all the content. Another widget in between would change the answer.
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    splitter.SetCurrentChannel(list, 0);
    const ImGuiStyle& style = ImGui::GetStyle();
    // With a start of (10, 100), content begins at (16, 106); if it ends at (200, 180), the frame
    // ends at (206, 186) and the card takes up 196 by 86.
    const ImVec2 frame_max(inner_max.x + kMargin, inner_max.y + kMargin);
    list->AddRect(start, frame_max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
    // Merging puts channel 0 ahead of channel 1 in the draw list, so the frame lies beneath the
    // text although it was added last.
    splitter.Merge(list);
    // The cursor goes back to the corner and one dummy item claims the full frame. Without it the
    // next widget would follow the content and overlap the bottom margin.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(frame_max.x - start.x, frame_max.y - start.y));
}

}  // namespace

// Draws the whole panel for one frame. The snapshot is held by value, so it stays alive until the
// frame is drawn even if the caller's pointer is replaced. The null check must precede the empty
// check, which in turn guards the indexing below.
void settlement_report_ui(std::optional<SettlementId>& selection, std::shared_ptr<const ViewSnapshot> snapshot) {
    if (!snapshot) {
        heading_label("Settlement report");
        weak_label(kReportWaiting);
        return;
    }
    if (snapshot->settlements.empty()) {
        weak_label(kNoSettlements);
        return;
    }
    const std::size_t found = chosen_index(snapshot->settlements, selection);
    // Two indices are kept: `found` is where the frame began and `chosen` is what a click may
    // overwrite. Passing both on lets a pick be told from an idle frame, so an unset selection
    // stays unset until the user picks.
    std::size_t chosen = found;
    ImGui::SetNextItemWidth(-1.0f);
    // The text after "##" serves as the ID without being shown. EndCombo belongs inside the
    // branch, since it may be called only when the popup is open.
    if (ImGui::BeginCombo("##settlement_chooser", gui::display_text(chooser_text(snapshot->settlements[found])).c_str())) {
        settlement_chooser_list(*snapshot, chosen);
        ImGui::EndCombo();
    }
    gui::probe_last_widget("settlement_chooser");
    apply_chooser_pick(selection, snapshot->settlements, found, chosen);
    // The child scrolls by itself, leaving the chooser in place above it. Unlike EndCombo,
    // EndChild is due whatever BeginChild returned. Using `chosen` shows a pick in the same frame.
    if (ImGui::BeginChild("settlement_report_scroll", ImVec2(0.0f, 0.0f), false))
        settlement_report_sections(*snapshot, chosen);
    ImGui::EndChild();
}

void settlement_chooser_list(const ViewSnapshot& snapshot, std::size_t& chosen) {
    for (std::size_t i = 0; i < snapshot.settlements.size(); ++i) {
        // Settlements may share a name, which would give their rows the same ID; the index tells
        // them apart.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(gui::display_text(chooser_text(snapshot.settlements[i])).c_str(), i == chosen)) chosen = i;
        gui::probe_last_widget("settlement_chooser/" + std::to_string(i));
        ImGui::PopID();
    }
}

// `chosen` must be a valid index into the snapshot's settlements; it is not checked here.
void settlement_report_sections(const ViewSnapshot& snapshot, std::size_t chosen) {
    const SettlementView& view = snapshot.settlements[chosen];
    const SettlementSummary& summary = view.summary;
    const ReportHeader header = report_header(view);
    if (header.dead) coloured_label(kDeadSettlement, 255, 100, 100);
    heading_label(header.heading);
    gui::wrapped_text(header.id_line);
    if (header.colony_line) {
        coloured_label(*header.colony_line, 235, 205, 120);
        gui::probe_last_widget("report_colony_line");
    }
    strong_label(header.day_line);

    ImGui::Separator();
    heading_label("People");
    two_column_grid("people_grid", people_grid(summary));

    ImGui::Separator();
    heading_label("Economy");
    two_column_grid("economy_grid", economy_grid(summary));
    // A section's rows are built only while it is open, so a closed one costs no more than its
    // header.
    if (section("Buildings by type", true)) buildings_by_type(summary);
    if (section("Goods and prices", false)) goods_and_prices(summary);
    if (section("Trade", true)) trade(view);
    if (section("Institutions", false)) two_column_grid("institutions_grid", institutions_grid(summary));
    if (section("Expansion", false)) two_column_grid("expansion_grid", expansion_grid(summary));
    if (section("Culture", false)) culture(summary);

    ImGui::Separator();
    heading_label("Diplomacy & war");
    gui::wrapped_text(world_state_line(snapshot));
    if (counted_section(relationships_header(view), kRelationshipsKey, true)) {
        if (view.relations.empty()) weak_label(kNoForeignSettlements);
        for (std::size_t i = 0; i < view.relations.size(); ++i) relationship_card_ui(view.relations[i], i);
    }
    // These lists are built from the snapshot alone, not from the chosen settlement.
    for (const TitledList& list : diplomacy_lists(snapshot)) titled_text_list(list.title, *list.lines);
}

// The title doubles as the section's key, so two lists with the same title would open and close
// together. Each list starts closed.
void titled_text_list(const char* title, const std::vector<std::string>& lines) {
    if (!counted_section(titled_list_header(title, lines.size()), title, false)) return;
    if (lines.empty()) {
        weak_label("None");
        gui::probe_last_widget(fmt::format("report_none/{}", title));
    }
    // Probe names count from zero: the third occupation is "report_line/Occupations/2". An empty
    // list has drawn "None" above and skips this loop.
    for (std::size_t i = 0; i < lines.size(); ++i)
        line_label(lines[i], fmt::format("report_line/{}/{}", title, i));
}

}  // namespace halvane::viewer
