/*
 * Orders the work so that the expensive fill comes last, reached only when a lattice is wanted and
 * the present one cannot serve.
 */
#include "halvane/src/bin/map/lattice_update.hpp"

#include "halvane/src/bin/map/detail_lattice.hpp"

namespace halvane::viewer {

void update_detail_lattice(ViewerState& state, const ScreenRect& region, gui::TextureManager& textures) {
    if (!state.snapshot || !state.snapshot->world) return;
    const ViewSnapshot& s = *state.snapshot;
    const LatticePlan plan = plan_lattice(s, region, state.pan, state.zoom);
    // Set before the early returns, because zooming can change the blend while the same texels
    // stay in use.
    state.detail_blend = plan.blend;
    if (!plan.show) {
        state.detail_lattice.reset();
        return;
    }
    if (state.detail_lattice && lattice_reusable(*state.detail_lattice, s.world_id, plan)) return;
    const Bytes rgb = fill_lattice(*s.world, s.seed, plan);
    gui::ColorImage image = gui::from_rgb(plan.width, plan.height, rgb);
    constexpr gui::TextureOptions kNearest{gui::TextureFilter::nearest, gui::TextureFilter::nearest};
    // Equal sizes let the new pixels replace the old ones under the same texture; another size
    // needs a texture of its own.
    if (state.detail_lattice && state.detail_lattice->texture && state.detail_lattice->width == plan.width &&
        state.detail_lattice->height == plan.height) {
        textures.set(state.detail_lattice->texture, std::move(image), kNearest);
    } else {
        DetailLattice fresh;
        fresh.texture = textures.load("civ-world-detail", std::move(image), kNearest);
        state.detail_lattice = std::move(fresh);
    }
    // Both branches need this key: with the old one left in place, the next reuse check would
    // judge the new pixels by the previous view.
    DetailLattice& l = *state.detail_lattice;
    l.world_id = s.world_id;
    l.origin_x = plan.origin_x;
    l.origin_y = plan.origin_y;
    l.width = plan.width;
    l.height = plan.height;
    l.step = plan.step;
}

}  // namespace halvane::viewer
