#pragma once
// Where named widgets were drawn, recorded only while a probe is installed:
// a test drives the real window by pointing at them. Without a probe the
// calls cost one pointer test.

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace gui {

struct WidgetProbe {
    // Screen rectangle (min x, min y, max x, max y) of each named widget, as
    // drawn in the latest frame.
    std::map<std::string, std::array<float, 4>, std::less<>> rects;
};

// GUI thread only; null removes the probe.
void set_widget_probe(WidgetProbe* probe);

// Records the last drawn widget under `name`.
void probe_last_widget(std::string_view name);
// Records a rectangle drawn as part of a widget (a handle) under `name`.
void probe_rect(std::string_view name, float min_x, float min_y, float max_x, float max_y);

}  // namespace gui
