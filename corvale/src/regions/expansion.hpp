#pragma once
// Growing all regions at once from their seeds by cheapest travel over the
// per-cell cost, through a binary min-heap whose exact sift rules decide
// which region wins among equal costs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/huge_alloc.hpp"
#include "platform/numeric.hpp"

namespace corvale {

struct RegionSeed;

struct TravelEntry {
    std::uint32_t cell = 0;
    float cost = 0.0f;
    std::uint16_t region = 0;
    friend bool operator==(const TravelEntry&, const TravelEntry&) = default;
};

// Min-heap on cost alone (IEEE total order) in the usual array layout.
// push appends and sifts up while the parent is strictly greater; pop moves
// the last entry to the root, walks it to the bottom toward the smaller
// child (the right one on a tie), then sifts it up again.
class TravelHeap {
public:
    bool empty() const { return slots_.empty(); }
    std::size_t size() const { return slots_.size(); }
    void reserve(std::size_t n) { slots_.reserve(n); }
    void push(const TravelEntry& e);
    // The root; the heap must not be empty.
    TravelEntry pop();
    // The entries in array order.
    std::vector<TravelEntry> entries() const;

private:
    // Cost kept as its total-order key; the key maps back to the bits.
    struct Slot {
        std::int32_t key;
        std::uint32_t cell;
        std::uint16_t region;
    };
    void sift_up(std::size_t start, std::size_t pos);
    std::vector<Slot> slots_;
};

struct RegionGrowth {
    platform::Raster<std::uint16_t> region_ids;  // kNoRegion where unreached
    platform::Raster<float> travel_distance;     // kUnreachedTravelDistance where unreached
};

// Multi-source cheapest travel over 8 neighbours. A seed whose cell an
// earlier seed took owns no cell. Every seed cell must lie on the grid.
RegionGrowth grow_regions(std::span<const RegionSeed> seeds, std::span<const float> travel_cost,
                          std::uint32_t width, std::uint32_t height);

}  // namespace corvale
