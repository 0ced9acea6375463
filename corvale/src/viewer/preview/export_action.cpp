#include "corvale/src/viewer/preview/export_action.hpp"

#include "corvale/src/viewer/export/render_tab_for_export.hpp"
#include "corvale/src/viewer/export/save_png.hpp"
#include "corvale/src/viewer/preview/pipeline_text.hpp"

namespace corvale::viewer {

bool export_current_tab(WorldToolApp& app) {
    ExportResult image = render_tab_for_export(app);
    if (!image) {
        app.export_error = image.error();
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

}  // namespace corvale::viewer
