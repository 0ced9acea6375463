/*
 * Changes the current tab together with a reset of pan, zoom and 3D state, and finds neighbouring
 * tabs by number without touching the app.
 */
#include "corvale/src/viewer/preview/view_state.hpp"

namespace corvale::viewer {

void replace_mesh3d_view(WorldToolApp& app) { app.mesh3d.reset(); }

void view_reset(WorldToolApp& app) {
    app.view_pan = {0.0f, 0.0f};
    app.view_zoom = 1.0f;
    replace_mesh3d_view(app);
}

bool select_tab(WorldToolApp& app, Tab tab) {
    // Choosing the current tab again keeps its pan and zoom.
    if (app.current_tab == tab) return false;
    app.current_tab = tab;
    view_reset(app);
    return true;
}

std::optional<Tab> previous_tab(Tab tab) {
    const auto n = static_cast<std::uint8_t>(tab);
    // Checked first, since 0 - 1 would name no tab.
    if (n == 0) return std::nullopt;
    return static_cast<Tab>(n - 1);
}

std::optional<Tab> next_tab(Tab tab) {
    const auto n = static_cast<std::uint8_t>(tab);
    if (std::size_t{n} + 1 >= kAllTabs.size()) return std::nullopt;
    return static_cast<Tab>(n + 1);
}

}  // namespace corvale::viewer
