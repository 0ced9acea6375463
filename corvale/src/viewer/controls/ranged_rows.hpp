/*
 * Lets callers pass one SettingRange where the row functions take a separate minimum and maximum.
 * Each function forwards its arguments to the overload of the same name and returns its result, so
 * nothing is clamped or checked here.
 */
#pragma once
// The side panel's rows over a range of the settings' table
// (setting_ranges.hpp), the range a loaded document is held to as well.

#include <cstdint>

#include "corvale/src/settings/setting_ranges.hpp"
#include "corvale/src/viewer/controls/setting_rows.hpp"

namespace corvale::viewer {

// The inner call has five arguments where this signature takes four, so it resolves to the
// overload with separate bounds and does not recurse. The other wrappers rely on the same
// difference in argument count.
inline bool f64_setting_row(const char* label, const char* help, double& value, SettingRange range) {
    return f64_setting_row(label, help, value, range.min, range.max);
}
inline bool f32_setting_row(const char* label, const char* help, float& value, double speed, SettingRange range) {
    return f32_setting_row(label, help, value, speed, range.min, range.max);
}
inline bool u32_setting_row(const char* label, const char* help, std::uint32_t& value, double speed,
                            SettingRange range) {
    return u32_setting_row(label, help, value, speed, range.min, range.max);
}
inline bool f64_row(const char* label, double& value, double speed, SettingRange range) {
    return f64_row(label, value, speed, range.min, range.max);
}
inline bool f32_row(const char* label, float& value, double speed, SettingRange range) {
    return f32_row(label, value, speed, range.min, range.max);
}
inline bool u32_row(const char* label, std::uint32_t& value, double speed, SettingRange range) {
    return u32_row(label, value, speed, range.min, range.max);
}
inline bool count_row(const char* label, std::uint64_t& value, SettingRange range) {
    return count_row(label, value, range.min, range.max);
}
// Hands back the DragOutcome unchanged, where the rows above return a bool.
inline DragOutcome drag_u32(const char* id, std::uint32_t& value, double speed, SettingRange range) {
    return drag_u32(id, value, speed, range.min, range.max);
}

}  // namespace corvale::viewer
