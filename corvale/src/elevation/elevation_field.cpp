#include "corvale/src/elevation/elevation_field.hpp"

namespace corvale {

ElevationField clone_elevation_field(const ElevationField& field) {
    ElevationField copy;
    copy.elevation = field.elevation;
    copy.coast_distance = field.coast_distance;
    copy.plate_vectors = field.plate_vectors;
    copy.plate_centroids = field.plate_centroids;
    copy.boundaries = field.boundaries;
    copy.width = field.width;
    copy.height = field.height;
    return copy;
}

}  // namespace corvale
