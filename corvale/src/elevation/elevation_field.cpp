/*
 * Copies a whole elevation field through its implicit copy constructor.
 */
#include "corvale/src/elevation/elevation_field.hpp"

namespace corvale {

ElevationField clone_elevation_field(const ElevationField& field) { return field; }

}  // namespace corvale
