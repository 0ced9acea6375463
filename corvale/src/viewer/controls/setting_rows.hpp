#pragma once
// The side panel's editing widgets: labelled drag-value rows, the two-handle
// range slider, and the label styles shared with the pipeline panel and the
// layer view. Each row edits the caller's field in place and returns true
// when the edit commits (commit_rule.hpp). Drawn into the current ImGui
// window; a row puts its label and its drag value side by side.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace corvale::viewer {

bool f64_setting_row(const char* label, const char* help, double& value, double min, double max);
bool f32_setting_row(const char* label, const char* help, float& value, double speed, double min, double max);
bool u32_setting_row(const char* label, const char* help, std::uint32_t& value, double speed, double min,
                     double max);
bool f64_row(const char* label, double& value, double speed, double min, double max);
bool f32_row(const char* label, float& value, double speed, double min, double max);
bool u32_row(const char* label, std::uint32_t& value, double speed, double min, double max);
// Whole numbers; values outside the 64-bit range saturate.
bool count_row(const char* label, std::uint64_t& value, double min, double max);

// The bare drag values the rows are made of (the seed and world size lines
// use them directly). `id` is an ImGui id such as "##seed".
struct DragOutcome {
    bool changed = false;    // value written this frame
    bool committed = false;  // by the commit rule
};
DragOutcome drag_f64(const char* id, double& value, double speed, double min, double max);
DragOutcome drag_f32(const char* id, float& value, double speed, double min, double max);
DragOutcome drag_u32(const char* id, std::uint32_t& value, double speed, double min, double max);
// `min_width` widens the field past the usual width, so that the widest
// value it can hold shows whole (a 20-digit seed).
DragOutcome drag_u64(const char* id, std::uint64_t& value, double speed, double min, double max,
                     float min_width = 0.0f);

// A slider over [min, max] with `text` beside it, kept within the range;
// committed by the same rule. The slider narrows so that it and its text fit
// the space left on the line.
DragOutcome slider_f64(const char* text, double& value, double min, double max);

// Two handles over [minimum, maximum]; a handle only for each present bound.
// True when a drag of either handle ended this frame. Nothing is drawn when
// both bounds are absent.
bool range_slider(const char* id_salt, std::optional<float>& lower, std::optional<float>& upper, float minimum,
                  float maximum);

// Label styles.
void heading_label(const char* text);
void strong_label(const char* text);
void weak_label(const char* text);
void weak_label_owned(const std::string& text);
// Weak text wrapped at spaces where the panel's visible content ends.
void weak_paragraph(const char* text);
// Red, wrapped the same way: an error names a path, which is long.
void error_label(const char* text);
void colored_label(std::array<std::uint8_t, 3> color);  // a filled square
bool fixed_text_button(const char* caption);

// Puts the next widget on the current line when `next_width` points still
// fit, else starts a new line: the wrapping lines of the side panel.
void same_line_wrapping(float next_width);

// Screen x where the current panel's visible content ends.
float visible_right_edge();

// Width of a row's drag value.
inline constexpr float number_field_width = 110.0f;

// Hover text of the last widget.
void hover_text(const char* text);

}  // namespace corvale::viewer
