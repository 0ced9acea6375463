/*
 * Draws ImGui widgets that edit the caller's value in place and report when an edit is finished,
 * not merely when the value changes. A row draws its label, then a drag field through drag_scalar,
 * which clamps the value, undoes non-finite input and passes the change to tracked, where flags
 * kept between frames decide on the commit. Integer fields also have their typed text examined
 * before and after the draw. Tracking, probes and hover text ask ImGui about the last item, so
 * they must follow their widget before another one is drawn. The range slider takes its own path
 * through two_handle_drag.
 */
#include "corvale/src/viewer/controls/setting_rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include <imgui.h>
#include <imgui_internal.h>

#include "corvale/src/viewer/controls/commit_rule.hpp"
#include "corvale/src/viewer/controls/finite_entry.hpp"
#include "corvale/src/viewer/controls/integer_entry.hpp"
#include "corvale/src/viewer/controls/range_slider_logic.hpp"
#include "corvale/src/viewer/controls/two_handles_ui.hpp"
#include "gui/fonts.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"
#include "platform/numeric.hpp"

namespace corvale::viewer {

namespace {

constexpr float kNumberWidth = number_field_width;
// A slider never narrows below this, even where its text leaves no room.
constexpr float kMinSliderWidth = 40.0f;

// Decimals shown for a float drag of this speed: enough that one step shows.
int decimals_for_speed(double speed) {
    // Written as a negated comparison so that NaN lands here too, along with zero, negative and
    // infinite speeds, before the logarithm is taken.
    if (!(speed > 0.0) || !std::isfinite(speed)) return 3;
    // A speed of 0.005 gives 2.3, rounded up to 3 decimals; 0.05 gives 1.3, so 2. A speed of 10
    // gives -1, which the clamp lifts to 1.
    const double d = std::ceil(-std::log10(speed));
    return static_cast<int>(std::clamp(d, 1.0, 6.0));
}

// Share of ImGui's drag threshold after which a drag value starts to move.
constexpr float kDragValueThresholdFactor = 0.5f;

// The commit rule over one drag value: the drag and text-entry flags of the
// last frame are kept in the window's storage under the widget's id.
DragOutcome tracked(bool changed) {
    // The id is that of the last submitted item, so this must run straight after the drag or
    // slider, before a probe or label adds another item.
    const ImGuiID id = ImGui::GetItemID();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const bool typing = ImGui::TempInputIsActive(id);
    // The flag names are hashed with the widget's id as seed, so fields in one window keep
    // separate flags, and neither clashes with the dragging flag stored under the bare id.
    EntryState entry_state{storage->GetBool(ImHashStr("typing", 0, id), false),
                           storage->GetBool(ImHashStr("edited", 0, id), false)};
    const EntryFrame entry = track_entry(entry_state, typing, changed);
    storage->SetBool(ImHashStr("typing", 0, id), entry_state.typing);
    storage->SetBool(ImHashStr("edited", 0, id), entry_state.edited);

    // A field in text entry is also the active item, so typing is excluded here; otherwise
    // selecting text with the mouse would look like dragging the value.
    const bool pointer_held = ImGui::IsItemActive() && g.ActiveIdSource == ImGuiInputSource_Mouse && !typing;
    // ImGui keeps the furthest distance reached since the press, so a drag that returns to its
    // starting point still counts as moved.
    const bool moved = ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left,
                                                       g.IO.MouseDragThreshold * kDragValueThresholdFactor);
    // A change that belongs to the typed entry is kept from the drag logic, so that one edit is
    // not counted by both.
    const bool pointer_change = changed && !entry.entry_owns_change;
    // Fetched only after the SetBool calls above: adding a new key can move the storage's memory
    // and leave an earlier reference dangling.
    bool* was_dragging = storage->GetBoolRef(id, false);
    const bool dragging = pointer_drags(*was_dragging, pointer_held, moved, pointer_change);
    const EditFrame f = track_edit(*was_dragging, dragging, pointer_change);
    // The two results are independent: a drag brought back to its start can commit on release in a
    // frame where nothing changed.
    return {changed, edit_commits(f) || entry.committed};
}

// An integer field's typed entry, followed across its frames: the value it
// started from, and whether anything but a whole number was typed. The
// state lives in the window's storage under the field's id.
class IntegerEntry {
public:
    // Built anew in each frame, so only what is in the storage survives. The id must be the one
    // the field itself gets, which means computing it under the same ImGui id stack.
    explicit IntegerEntry(ImGuiID id) : id_(id), storage_(ImGui::GetStateStorage()) {}

    // Before the field is drawn: the characters it is about to take, and a
    // pasted text, which its filter would shorten without a word.
    void before_field() {
        // Remembered for after_field, which compares it with the state after the draw to find the
        // frames where an entry starts and ends.
        typing_ = ImGui::TempInputIsActive(id_);
        if (!typing_) return;
        const ImGuiIO& io = ImGui::GetIO();
        // The queue has to be read before the draw, because ImGui's text field empties it when it
        // takes the characters.
        for (ImWchar c : io.InputQueueCharacters) {
            if (!whole_number_character(c)) refuse();
        }
        // Pasted text does not pass through the character queue, so the two paste shortcuts are
        // recognised here and the clipboard is read directly.
        const bool paste = (io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_V))) ||
                           (io.KeyShift && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Insert)));
        if (paste) {
            const char* clip = ImGui::GetClipboardText();
            // A null clipboard is skipped. Bytes go through unsigned char so that those of 128 and
            // above, as in UTF-8 text, do not turn negative.
            for (const char* p = clip; p != nullptr && *p != '\0'; ++p) {
                if (!whole_number_character(static_cast<unsigned char>(*p))) refuse();
            }
        }
    }

    // After it: a refused entry puts the value back when it ends, and counts
    // as no edit. Returns whether it did.
    template <class T>
    bool after_field(T& value, T before) {
        const bool typing_now = ImGui::TempInputIsActive(id_);
        // The frame in which the field turned into a text field: a refusal left from an earlier
        // entry is cleared, and the value is saved before any typing can alter it.
        if (typing_now && !typing_) {
            storage_->SetBool(key("refused"), false);
            set_start(static_cast<std::uint64_t>(before));
        }
        // No text entry before or after the draw, so this is an idle field or a plain drag and
        // there is nothing to judge.
        if (!typing_now && !typing_) return false;
        // A text too big for the value is never a whole number of it; an
        // emptied field is room to type into.
        bool bad_text = false;
        // The length is passed explicitly, since the buffer can be longer than the text in it.
        // This check also runs in the frame that ends the entry, so the final text is what counts.
        if (const ImGuiInputTextState* state = ImGui::GetInputTextState(id_)) {
            const std::basic_string_view<ImWchar> text(state->TextW.Data, static_cast<std::size_t>(state->CurLenW));
            bad_text = !text.empty() && !read_whole_number<T>(text);
        }
        // The two reasons last differently. A stored refusal holds until the next entry begins,
        // even if the character is deleted, while bad_text is judged afresh: in a 32-bit field
        // 4294967296 is refused, but removing its last digit makes it acceptable again.
        const bool refused = bad_text || storage_->GetBool(key("refused"), false);
        if (typing_now) {
            // While typing goes on, a red frame is the only sign of refusal; the value is put back
            // when the entry ends.
            if (refused) {
                ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                    IM_COL32(255, 0, 0, 255), 0.0f, 0, 1.5f);
            }
            return false;
        }
        // The entry ended in this frame.
        if (!refused) return false;
        // The value saved at the start is used, not this frame's `before`, because earlier frames
        // of the entry may already have written partly typed numbers.
        value = static_cast<T>(start());
        return true;
    }

private:
    // Seeding with the field's id lets several integer fields in one window use the same names.
    ImGuiID key(const char* what) const { return ImHashStr(what, 0, id_); }
    void refuse() { storage_->SetBool(key("refused"), true); }
    // The start value, in two halves: the storage keeps 32-bit integers.
    void set_start(std::uint64_t v) {
        // For 4294967301 the high half is 1 and the low half 5; start() joins them again as 1 *
        // 2^32 + 5. Going through uint32_t on both ways keeps a half with its top bit set from
        // being sign-extended.
        storage_->SetInt(key("start_hi"), static_cast<int>(static_cast<std::uint32_t>(v >> 32)));
        storage_->SetInt(key("start_lo"), static_cast<int>(static_cast<std::uint32_t>(v)));
    }
    std::uint64_t start() const {
        const auto hi = static_cast<std::uint32_t>(storage_->GetInt(key("start_hi"), 0));
        const auto lo = static_cast<std::uint32_t>(storage_->GetInt(key("start_lo"), 0));
        return (std::uint64_t{hi} << 32) | lo;
    }

    ImGuiID id_;
    ImGuiStorage* storage_;
    bool typing_ = false;
};

// The common body of the drag functions. The order matters: the typed text is inspected, the field
// drawn, non-finite results undone, the commit rule applied, and only then may a refused integer
// entry cancel the commit.
template <class T>
DragOutcome drag_scalar(const char* id, ImGuiDataType type, T& value, double speed, T lo, T hi,
                        const char* format, float width = kNumberWidth) {
    ImGui::SetNextItemWidth(width);
    // Taken before ImGui writes to the value; both the non-finite check and the final `changed`
    // compare against it.
    const T before = value;
    IntegerEntry entry(ImGui::GetID(id));
    if constexpr (std::is_integral_v<T>) entry.before_field();
    // The clamp flag applies the limits to typed numbers as well as drags. The other flag stops
    // ImGui from rounding the stored value to the decimals shown.
    bool changed = ImGui::DragScalar(id, type, &value, static_cast<float>(speed), &lo, &hi, format,
                                     ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat);
    // Done before tracking, so that an undone edit does not reach the commit rule as a change.
    if (reject_non_finite(value, before)) changed = false;
    DragOutcome out = tracked(changed);
    if constexpr (std::is_integral_v<T>) {
        if (entry.after_field(value, before)) {
            // The commit is withdrawn after tracked has run, so its stored flags still move on to
            // the ended state. Restoring may itself alter the value relative to this frame's
            // start, which `changed` then reports.
            out.committed = false;
            out.changed = value != before;
        }
    }
    return out;
}

// ImGui does not show text from "##" on but still hashes it into the id, so two rows with one
// label under the same id stack would share their state. Callers use c_str() of the temporary
// within one call expression, which keeps it alive until the drag returns.
std::string hidden_id(const char* label) { return std::string("##") + label; }

// The label, its help as hover text, then the value beside it.
// The row's drag value, recorded under its label.
template <class F>
bool probed(const char* label, F&& draw) {
    // Only the commit is passed on; callers that need to know about changes in mid-drag use the
    // bare drag functions.
    const DragOutcome out = draw();
    gui::probe_last_widget(label);
    return out.committed;
}

// The value goes below the label where both do not fit the panel's width.
void row_label(const char* label, const char* help) {
    // Moves the text down by the frame padding, so that its baseline matches the framed field
    // beside it.
    ImGui::AlignTextToFramePadding();
    // A label longer than the room left on its line wraps there, so that it
    // is never cut (beside the wind dial, in a narrow column).
    ImGui::PushTextWrapPos(visible_right_edge() - ImGui::GetWindowPos().x);
    ImGui::TextUnformatted(label);
    ImGui::PopTextWrapPos();
    gui::probe_last_widget(std::string("label:") + label);
    // Must come while the label is still the last item, so that hovering the label, not the field,
    // brings up the help.
    if (help != nullptr) hover_text(help);
    same_line_wrapping(kNumberWidth);
}

}  // namespace

// The format follows the speed: 0.005 gives "%.3f". The string is a local that outlives the draw,
// as ImGui receives only a pointer to it.
DragOutcome drag_f64(const char* id, double& value, double speed, double min, double max) {
    const std::string format = "%." + std::to_string(decimals_for_speed(speed)) + "f";
    return drag_scalar<double>(id, ImGuiDataType_Double, value, speed, min, max, format.c_str());
}

DragOutcome drag_f32(const char* id, float& value, double speed, double min, double max) {
    const std::string format = "%." + std::to_string(decimals_for_speed(speed)) + "f";
    return drag_scalar<float>(id, ImGuiDataType_Float, value, speed, static_cast<float>(min),
                              static_cast<float>(max), format.c_str());
}

// The limits arrive as doubles and saturate: a minimum of -5 becomes 0, where a plain cast of an
// out-of-range double would be undefined.
DragOutcome drag_u32(const char* id, std::uint32_t& value, double speed, double min, double max) {
    return drag_scalar<std::uint32_t>(id, ImGuiDataType_U32, value, speed,
                                      platform::saturating_cast<std::uint32_t>(min),
                                      platform::saturating_cast<std::uint32_t>(max), "%u");
}

// Near the top of the range a double cannot hold every integer: 18446744073709551615.0 rounds to
// 2^64, one more than the type can hold, and saturating brings it back to the largest value.
DragOutcome drag_u64(const char* id, std::uint64_t& value, double speed, double min, double max,
                     float min_width) {
    return drag_scalar<std::uint64_t>(id, ImGuiDataType_U64, value, speed,
                                      platform::saturating_cast<std::uint64_t>(min),
                                      platform::saturating_cast<std::uint64_t>(max), "%llu",
                                      std::max(kNumberWidth, min_width));
}

DragOutcome slider_f64(const char* text, double& value, double min, double max) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The last argument leaves out anything from "##" on, so a hidden label has width 0 and also
    // takes no inner spacing below.
    const float text_width = ImGui::CalcTextSize(text, nullptr, true).x;
    const float room = visible_right_edge() - ImGui::GetCursorScreenPos().x -
                       (text_width > 0.0f ? style.ItemInnerSpacing.x + text_width : 0.0f);
    // With 200 points to the edge, a 60-point text and a spacing of 4, room is 136 and is used as
    // it is. With 80 points, room is 16 and becomes 40; the upper limit is 110 * 1.4 = 154.
    ImGui::SetNextItemWidth(std::clamp(room, kMinSliderWidth, kNumberWidth * 1.4f));
    const bool changed = ImGui::SliderScalar(text, ImGuiDataType_Double, &value, &min, &max, "%.3f",
                                             ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat);
    return tracked(changed);
}

// The speed is fixed at 0.005, so the value shows three decimals; f64_row takes a speed instead
// and has no help text.
bool f64_setting_row(const char* label, const char* help, double& value, double min, double max) {
    row_label(label, help);
    return probed(label, [&] { return drag_f64(hidden_id(label).c_str(), value, 0.005, min, max); });
}

bool f32_setting_row(const char* label, const char* help, float& value, double speed, double min, double max) {
    row_label(label, help);
    return probed(label, [&] { return drag_f32(hidden_id(label).c_str(), value, speed, min, max); });
}

bool u32_setting_row(const char* label, const char* help, std::uint32_t& value, double speed, double min,
                     double max) {
    row_label(label, help);
    return probed(label, [&] { return drag_u32(hidden_id(label).c_str(), value, speed, min, max); });
}

bool f64_row(const char* label, double& value, double speed, double min, double max) {
    row_label(label, nullptr);
    return probed(label, [&] { return drag_f64(hidden_id(label).c_str(), value, speed, min, max); });
}

bool f32_row(const char* label, float& value, double speed, double min, double max) {
    row_label(label, nullptr);
    return probed(label, [&] { return drag_f32(hidden_id(label).c_str(), value, speed, min, max); });
}

bool u32_row(const char* label, std::uint32_t& value, double speed, double min, double max) {
    row_label(label, nullptr);
    return probed(label, [&] { return drag_u32(hidden_id(label).c_str(), value, speed, min, max); });
}

// The drag speed is fixed at 1, and the field keeps the usual width because no min_width is
// passed.
bool count_row(const char* label, std::uint64_t& value, double min, double max) {
    row_label(label, nullptr);
    return probed(label, [&] { return drag_u64(hidden_id(label).c_str(), value, 1.0, min, max); });
}

bool range_slider(const char* id_salt, std::optional<float>& lower, std::optional<float>& upper, float minimum,
                  float maximum) {
    // Returns before any item is submitted, so the layout stays as if the slider had not been
    // called.
    if (!lower && !upper) return false;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Narrower than 260 points only when the column is.
    const float width = std::clamp(ImGui::GetContentRegionAvail().x, 2.0f * kRangeSliderHandleRadius + 20.0f,
                                   kRangeSliderWidth);
    const ImRect area(origin, ImVec2(origin.x + width, origin.y + kRangeSliderHeight));
    // Reserves the space and registers it without an id, so the bar itself takes no clicks;
    // grabbing is left to two_handle_drag below.
    ImGui::ItemSize(area);
    ImGui::ItemAdd(area, 0);
    gui::probe_last_widget(std::string("range:") + id_salt);

    const float L = area.Min.x, T = area.Min.y, R = area.Max.x, B = area.Max.y;
    const HandleTrack track = handle_track(L, R - L, kRangeSliderHandleRadius);
    const float span = range_slider_span(minimum, maximum);
    // Values are placed on the handle track, not on the full bar. An absent bound stands at the
    // bar's own edge, so with only a lower bound the fill runs to the right end.
    const float lower_x = lower ? range_slider_x(*lower, minimum, span, track.left, track.width) : L;
    const float upper_x = upper ? range_slider_x(*upper, minimum, span, track.left, track.width) : R;

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 bar_min(L, T + kRangeSliderBarTop);
    const ImVec2 bar_max(R, B);
    draw->AddRectFilled(bar_min, bar_max, IM_COL32(45, 45, 45, 255), 2.0f);
    // Ordering the two ends keeps the rectangle proper even if the caller passes a lower bound
    // above the upper one.
    draw->AddRectFilled(ImVec2(std::min(lower_x, upper_x), bar_min.y), ImVec2(std::max(lower_x, upper_x), B),
                        IM_COL32(90, 140, 220, 255), 2.0f);
    draw->AddRect(bar_min, bar_max, IM_COL32(90, 90, 90, 255), 2.0f, 0, 1.0f);

    // The centre of the bar, not of the whole widget: the strip above the bar is kept for the
    // value texts.
    const float cy = (T + kRangeSliderBarTop + B) / 2.0f;
    const std::string lower_probe = std::string("range:") + id_salt + ":lower";
    const std::string upper_probe = std::string("range:") + id_salt + ":upper";
    const TwoHandleFrame f =
        two_handle_drag(id_salt, lower ? std::optional<float>(lower_x) : std::nullopt,
                        upper ? std::optional<float>(upper_x) : std::nullopt, cy, kRangeSliderHandleRadius,
                        lower_probe.c_str(), upper_probe.c_str());
    // Each bound gets the other as its limit, so a handle stops where the two meet. The handle
    // positions were computed before this step, so a move shows in the text now and in the
    // handle's place from the next frame.
    if (f.moving == HandleGrab::lower && lower) {
        *lower = drag_lower_bound(*lower, upper, f.dx, track.width, span, minimum, maximum);
    } else if (f.moving == HandleGrab::upper && upper) {
        *upper = drag_upper_bound(*upper, lower, f.dx, track.width, span, minimum, maximum);
    }

    const auto circle = [&](float x, bool lit) {
        draw->AddCircleFilled(ImVec2(x, cy), kRangeSliderHandleRadius,
                              lit ? IM_COL32(255, 210, 90, 255) : IM_COL32(255, 255, 255, 255));
        draw->AddCircle(ImVec2(x, cy), kRangeSliderHandleRadius, IM_COL32(40, 40, 40, 255), 0, 1.0f);
    };
    if (lower) circle(lower_x, f.lower_lit);
    if (upper) circle(upper_x, f.upper_lit);

    // The value texts, over their handles and never over each other.
    ImFont* font = gui::monospace_font(11.0f);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const auto measure = [&](const std::string& t) { return font->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, t.c_str()).x; };
    const std::string lower_text = lower ? range_handle_text(*lower, true, upper.has_value()) : std::string();
    const std::string upper_text = upper ? range_handle_text(*upper, false, lower.has_value()) : std::string();
    if (lower && upper) {
        // Placed as a pair, since each text's position depends on the width of the other when the
        // handles are close.
        const LabelLefts at = value_label_lefts(lower_x, measure(lower_text), upper_x, measure(upper_text), L, R, 6.0f);
        draw->AddText(font, 11.0f, ImVec2(at.lower, T), text, lower_text.c_str());
        draw->AddText(font, 11.0f, ImVec2(at.upper, T), text, upper_text.c_str());
        gui::probe_rect(lower_probe + ":text", at.lower, T, at.lower + measure(lower_text), T + 11.0f);
        gui::probe_rect(upper_probe + ":text", at.upper, T, at.upper + measure(upper_text), T + 11.0f);
    } else {
        // Exactly one bound is present here, because the case of none returned at the top.
        const float x = lower ? lower_x : upper_x;
        const std::string& t = lower ? lower_text : upper_text;
        draw->AddText(font, 11.0f, ImVec2(value_label_left(x, measure(t), L, R), T), text, t.c_str());
    }
    return f.ended;
}

void heading_label(const char* text) {
    // A pushed font or colour applies to everything drawn until it is popped, so each push in
    // these label functions has its pop in the same function.
    ImGui::PushFont(gui::heading_font());
    gui::text(text);
    ImGui::PopFont();
}

void strong_label(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, gui::strong_text_color());
    gui::text(text);
    ImGui::PopStyleColor();
}

void weak_label(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, gui::weak_text_color());
    gui::text(text);
    ImGui::PopStyleColor();
}

void weak_label_owned(const std::string& text) { weak_label(text.c_str()); }

namespace {

void paragraph(const char* text, ImU32 colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // The width never drops below 1: with the edge at 300 and the cursor at 320 the difference is
    // -20, which is no usable wrap width.
    gui::wrapped_text(text, std::max(visible_right_edge() - ImGui::GetCursorScreenPos().x, 1.0f));
    ImGui::PopStyleColor();
}

}  // namespace

void weak_paragraph(const char* text) { paragraph(text, gui::weak_text_color()); }

void error_label(const char* text) { paragraph(text, IM_COL32(255, 0, 0, 255)); }

void colored_label(std::array<std::uint8_t, 3> color) {
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(color[0], color[1], color[2], 255));
    ImGui::TextUnformatted("\u25A0");
    ImGui::PopStyleColor();
}

bool fixed_text_button(const char* caption) { return ImGui::Button(caption); }

float visible_right_edge() {
    // Not the content region: in a panel that scrolls sideways it grows with
    // the widest line drawn, so a line that overflowed once would fit.
    return ImGui::GetCurrentWindow()->InnerRect.Max.x - ImGui::GetStyle().WindowPadding.x;
}

// Needs a widget already drawn on the line. One ending at 300, with a spacing of 8 and a next
// width of 110, needs 418: it stays on the line if the edge is at 692 and goes below if it is at
// 400, since ImGui starts a new line unless told otherwise.
void same_line_wrapping(float next_width) {
    const float last_right = ImGui::GetItemRectMax().x;
    const float limit = visible_right_edge();
    if (last_right + ImGui::GetStyle().ItemSpacing.x + next_width <= limit) ImGui::SameLine();
}

void hover_text(const char* text) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    // The wrap width scales with the font: 30 times a size of 13 is 390 points.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    gui::text(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

}  // namespace corvale::viewer
