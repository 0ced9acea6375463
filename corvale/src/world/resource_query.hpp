#pragma once
// Resource amounts at a cell, computed on demand from the cell's sample, its
// geology class, the resource's placement profiles and its own noise.

#include <cstdint>
#include <utility>
#include <vector>

#include "corvale/src/resources/output.hpp"
#include "corvale/src/world/cell_sample.hpp"
#include "corvale/src/world/generated_world.hpp"

namespace corvale {

// Geology class of a target-grid cell as a byte; 255 outside the target grid.
inline constexpr std::uint8_t kNoGeologyClass = 255;
std::uint8_t geology_class_at(const ResourcesOutput& output, std::uint32_t x, std::uint32_t y);

// Every class geology_class_at gives a cell of [x0, x1) x [y0, y1), and
// perhaps more: bit c for class c below 63, bit 63 for any other class and
// for kNoGeologyClass. 0 for an empty rectangle.
inline constexpr std::uint64_t kOtherGeologyClasses = std::uint64_t{1} << 63;
std::uint64_t geology_classes_within(const ResourcesOutput& output, std::uint32_t x0, std::uint32_t y0,
                                     std::uint32_t x1, std::uint32_t y1);

// Amount (0..richness) of one resource for a cell whose sample and geology
// class are known; 0 for an index that names no resource.
float resource_amount_for_sample(const ResourceRegistry& registry, std::uint16_t resource, std::uint32_t x,
                                 std::uint32_t y, const CellSample& sample, std::uint8_t geology,
                                 double world_scale);

// The amount of one resource at a world cell; 0 outside the world.
float resource_at_cell(const GeneratedWorld& world, std::uint16_t resource, std::uint32_t x, std::uint32_t y);
// The same for a cell whose full sample is at hand.
float resource_at_sampled_cell(const GeneratedWorld& world, std::uint16_t resource, std::uint32_t x, std::uint32_t y,
                               const CellSample& sample);

struct ResourceAmount {
    float amount = 0.0f;
    std::uint16_t resource = 0;
    friend bool operator==(const ResourceAmount&, const ResourceAmount&) = default;
};

// Every resource present at the cell (amount > 0), in index order; empty
// outside the target grid.
std::vector<ResourceAmount> resource_amounts_at(const ResourcesOutput& output, std::uint32_t x, std::uint32_t y,
                                                const CellSample& sample);

}  // namespace corvale
