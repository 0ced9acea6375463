#pragma once
// What a committed view option does besides setting its flag: which cached
// textures it drops and which other options it turns off. Options never
// invalidate a stage.

#include <cstddef>

#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// "Distortion": all four plate textures are rendered anew.
void plate_distortion_committed(WorldToolApp& app);
// "Voronoi boundaries", "Plate vectors"; "Rivers" of hydrology; the regions
// check boxes: that tab's texture is dropped.
void elevation_overlays_committed(WorldToolApp& app);
void hydrology_rivers_committed(WorldToolApp& app);
void regions_overlays_committed(WorldToolApp& app);
// Biome "Rivers": the biome layer and statistics are rebuilt and the 3D
// view starts afresh (pan and zoom stay).
void biome_rivers_committed(WorldToolApp& app);
// The biome tab shows one of mesh, classification plot and elevation
// profile at a time: turning one plot on turns the other and the mesh off.
void classification_plot_committed(WorldToolApp& app);
void elevation_profile_committed(WorldToolApp& app);
void enforce_biome_mesh_exclusive(WorldToolApp& app);

// Appends visible flags until every resource definition has one (the list
// never shrinks here).
void grow_resource_visibility(ResourcesRecord& resources);
// Sets every flag; true when any flag changed.
bool set_all_resource_visibility(ResourcesRecord& resources, bool visible);
// After a change of the visibility list: the resource layer is rebuilt.
void resource_visibility_committed(WorldToolApp& app);

}  // namespace corvale::viewer
