#pragma once
// Coast-distance codes straight from a source mask given row by row: the
// u8 codes of quantize_distance_u8 (step 0.25, so 255 from 63.5 cells on)
// of the exact Euclidean distance to the nearest source cell. Only
// distances below 64 cells can change a code, so each cell looks 64 rows up
// and down and at the columns that are nearer than that; no float raster is
// built.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/huge_alloc.hpp"

namespace corvale {

// Writes the width source flags (1 = source) of row y into `flags`. Called
// from several threads at once, possibly more than once for a row.
using SourceRow = std::function<void(std::size_t y, std::uint8_t* flags)>;

// The codes distance_transform followed by quantize_distance_u8 gives for a
// grid holding 0 on the source cells and kDistanceUnreached elsewhere (255
// everywhere when there is no source). Empty when a side is 0.
platform::Raster<std::uint8_t> near_distance_codes(const SourceRow& source_row, std::size_t width, std::size_t height);

}  // namespace corvale
