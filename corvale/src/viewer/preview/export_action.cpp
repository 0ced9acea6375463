/*
 * Exports the current tab as a PNG, at once or spread over frames. request_export stores the click
 * in export_pending, and export_step, called each frame, first marks it shown and on the next call
 * writes through export_current_tab.
 */
#include "corvale/src/viewer/preview/export_action.hpp"

#include "corvale/src/viewer/export/render_tab_for_export.hpp"
#include "corvale/src/viewer/export/save_png.hpp"
#include "corvale/src/viewer/preview/pipeline_text.hpp"

namespace corvale::viewer {

bool export_current_tab(WorldToolApp& app) {
    ExportResult image = render_tab_for_export(app);
    if (!image) {
        app.export_error = image.error();
        // Drops the path of an earlier export, so that path and error are never both set.
        app.export_path.reset();
        return false;
    }
    const std::string name = export_file_name(tab_file_stem(app.current_tab), app.seed, app.world_width,
                                              app.world_height);
    const auto saved = save_png(name, image->pixels, image->width, image->height);
    if (!saved) {
        app.export_error = saved.error();
        app.export_path.reset();
        return false;
    }
    app.export_path = name;
    app.export_error.reset();
    return true;
}

void request_export(WorldToolApp& app) {
    app.export_pending = WorldToolApp::PendingExport{
        app.current_tab,
        export_file_name(tab_file_stem(app.current_tab), app.seed, app.world_width, app.world_height), false};
    app.export_path.reset();
    app.export_error.reset();
}

ExportStep export_step(WorldToolApp& app) {
    if (!app.export_pending) return ExportStep::idle;
    if (!app.export_pending->shown) {
        app.export_pending->shown = true;
        return ExportStep::show_saving;
    }
    // Copied out first, since the reset destroys the pending entry.
    const Tab clicked_on = app.export_pending->tab;
    app.export_pending.reset();
    // The tab of the click, even if another is shown by now.
    const Tab shown = app.current_tab;
    // export_current_tab reads the tab from app, so it is swapped in for the call and put back
    // afterwards. Success or failure reaches the caller through export_path and export_error.
    app.current_tab = clicked_on;
    (void)export_current_tab(app);
    app.current_tab = shown;
    return ExportStep::written;
}

}  // namespace corvale::viewer
