# Files a unity batch cannot take: each defines, in an anonymous namespace,
# a name (or an overload of one) that another file of its target also
# defines, includes epoxy after a neighbour has included GL/gl.h, or
# includes Xlib, whose macros (None, Bool, Status) would leak into the
# files after it. They compile on their own.
set(TARNHOLLOW_UNITY_SKIP
  corvale/src/elevation/elevation_curve.cpp
  corvale/src/elevation/uplift_test.cpp
  corvale/src/hydrology/erosion.cpp
  corvale/src/hydrology/flow.cpp
  corvale/src/hydrology/hydrology_test.cpp
  corvale/src/hydrology/lakes.cpp
  corvale/src/hydrology/rivers.cpp
  corvale/src/rainfall/rainfall.cpp
  corvale/src/rainfall/wind.cpp
  corvale/src/regions/density_seeds_test.cpp
  corvale/src/resources/resources_test.cpp
  corvale/src/settings/settings_document.cpp
  corvale/src/tectonic_plates/tectonic_plates_test.cpp
  corvale/src/viewer/controls/range_slider_logic.cpp
  corvale/src/viewer/controls/side_panel_test.cpp
  corvale/src/viewer/controls/two_handles_ui.cpp
  corvale/src/viewer/export/save_png_test.cpp
  corvale/src/viewer/export/vennick_program_test.cpp
  corvale/src/viewer/preview/hover_readout.cpp
  corvale/src/viewer/preview/layer_images.cpp
  corvale/src/viewer/preview/upscale_view.cpp
  corvale/src/viewer/render/raster_layers.cpp
  corvale/src/viewer/render/world_relief.cpp
  corvale/src/viewer/render/world_relief_test.cpp
  corvale/src/world/resource_query.cpp
  gui/runner_window_test.cpp
  gui/text_wrap.cpp
  gui/x11_event_times.cpp
  halvane/src/bin/map/map_view_test.cpp
  halvane/src/bin/map/painter.cpp
  halvane/src/bin/map/tooltips_test.cpp
  halvane/src/bin/snapshot/snapshot.cpp
  halvane/src/lib/city_layout/block_fit_test.cpp
  halvane/src/lib/city_layout/block_test.cpp
  halvane/src/lib/city_layout/court_roads_test.cpp
  halvane/src/lib/city_layout/geometry.cpp
  halvane/src/lib/city_layout/geometry_test.cpp
  halvane/src/lib/city_layout/growth.cpp
  halvane/src/lib/city_layout/growth_test.cpp
  halvane/src/lib/city_layout/layout_growth_test.cpp
  halvane/src/lib/city_layout/reconnection.cpp
  halvane/src/lib/city_layout/reconnection_test.cpp
  halvane/src/lib/city_layout/road_split.cpp
  halvane/src/lib/city_layout/road_split_test.cpp
  halvane/src/lib/city_layout/roads.cpp
  halvane/src/lib/city_layout/roads_test.cpp
  halvane/src/lib/city_layout/spatial_test.cpp
  halvane/src/lib/city_layout/style.cpp
  halvane/src/lib/city_layout/system_test.cpp
  halvane/src/lib/city_layout/world_constraint.cpp
  halvane/src/lib/city_layout/world_constraint_test.cpp
  halvane/src/lib/colonization/colonisation.cpp
  halvane/src/lib/colonization/colonisation_test.cpp
  halvane/src/lib/colonization/dispatch_test.cpp
  halvane/src/lib/colonization/expeditions.cpp
  halvane/src/lib/economy/public_food_test.cpp
  halvane/src/lib/engine/founding.cpp
  halvane/src/lib/engine/town_ground_test.cpp
  halvane/src/lib/engine/war_century_test.cpp
  halvane/src/lib/population/random_population.cpp
  halvane/src/lib/settlement/demography.cpp
  halvane/src/lib/settlement/development_test.cpp
  halvane/src/lib/settlement/emigration.cpp
  halvane/src/lib/settlement/emigration_test.cpp
  halvane/src/lib/settlement/financing.cpp
  halvane/src/lib/settlement/financing_test.cpp
  halvane/src/lib/settlement/housing_rebalance_test.cpp
  halvane/src/lib/settlement/natural_sites.cpp
  halvane/src/lib/settlement/summary_test.cpp
  halvane/src/lib/systems/wages.cpp
  halvane/src/lib/warfare/tribute.cpp
  pellmark/src/civilisation_json.cpp
  pellmark/src/definition_folder.cpp
  pellmark/src/good_json.cpp
  pellmark/src/simulation_needs_test.cpp
)

function(tarnhollow_unity_skip)
  foreach(f IN LISTS TARNHOLLOW_UNITY_SKIP)
    get_filename_component(_dir "${PROJECT_SOURCE_DIR}/${f}" DIRECTORY)
    set_source_files_properties("${PROJECT_SOURCE_DIR}/${f}" DIRECTORY "${_dir}"
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
