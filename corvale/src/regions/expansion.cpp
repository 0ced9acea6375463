/*
 * Grows regions with a multi-source Dijkstra search. grow_regions puts each seed on the heap at
 * cost 0, then pops the cheapest entry and offers its region to the eight neighbours, pushing
 * those it improves. Distances only fall, and outdated heap entries are skipped when popped.
 * TravelHeap compares integer keys instead of floats, and because its layout settles ties,
 * changing a sift rule can change region ids even where distances stay the same.
 */
#include "corvale/src/regions/expansion.hpp"

#include <bit>
#include <utility>

#include "corvale/src/regions/regions.hpp"
#include "platform/cancel.hpp"
#include "platform/error.hpp"

namespace corvale {

namespace {

// total_order_key is its own inverse: the sign bit is left as it is.
float cost_of_key(std::int32_t key) {
    // A negative key has its low 31 bits flipped, any other key is unchanged. Key -1 becomes
    // 0x80000000, the bits of -0.0, while key 0 stays +0.0.
    return std::bit_cast<float>(key ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 31) >> 1));
}

// A step pays half its length in each of the two cells it joins, so the halves are stored: a
// straight step between costs 1 and 3 is 0.5 * (1 + 3) = 2.
constexpr float kDiagonalHalfStep = 0.5f * 1.4142135f;
constexpr float kStraightHalfStep = 0.5f * 1.0f;

}  // namespace

void TravelHeap::push(const TravelEntry& e) {
    slots_.push_back({platform::total_order_key(e.cost), e.cell, e.region});
    sift_up(0, slots_.size() - 1);
}

void TravelHeap::sift_up(std::size_t start, std::size_t pos) {
    const Slot hole = slots_[pos];
    while (pos > start) {
        const std::size_t parent = (pos - 1) / 2;
        // Strict, so an entry stops below an equal parent; this is part of the tie order.
        if (!(slots_[parent].key > hole.key)) break;
        slots_[pos] = slots_[parent];
        pos = parent;
    }
    slots_[pos] = hole;
}

TravelEntry TravelHeap::pop() {
    if (slots_.empty()) platform::fatal("pop from an empty travel heap");
    // If this was the only entry, it is also the root and is returned as it is.
    Slot item = slots_.back();
    slots_.pop_back();
    if (!slots_.empty()) {
        std::swap(item, slots_[0]);
        // Walk the moved entry to the bottom, then back up.
        const std::size_t end = slots_.size();
        const Slot hole = slots_[0];
        Slot* s = slots_.data();
        std::size_t pos = 0;
        std::size_t child = 1;
        // Two levels a step while all four grandchildren exist: both levels'
        // choices are made at once, which halves the chain of dependent
        // loads. The path taken is the one single steps would take.
        while (2 * child + 4 < end) {
            // The loop condition covers index 2a + 4, the last grandchild. With a = 1 these are
            // slots 3 to 6, so at least 7 entries are needed.
            const std::size_t a = child;  // the left child; a + 1 the right
            const bool ra = s[a + 1].key <= s[a].key;
            // Children of a: 2a + 1, 2a + 2; of a + 1: 2a + 3, 2a + 4.
            const bool rl = s[2 * a + 2].key <= s[2 * a + 1].key;
            const bool rr = s[2 * a + 4].key <= s[2 * a + 3].key;
            const std::size_t c1 = a + (ra ? 1 : 0);
            const std::size_t c2 = ra ? (2 * a + 3 + (rr ? 1 : 0)) : (2 * a + 1 + (rl ? 1 : 0));
            // Shifts the chosen child and grandchild up one level each. The moved entry stays in
            // hole and is written once, at the bottom.
            s[pos] = s[c1];
            s[c1] = s[c2];
            pos = c2;
            child = 2 * pos + 1;
        }
        while (child + 2 <= end) {
            child += s[child + 1].key <= s[child].key ? 1 : 0;
            s[pos] = s[child];
            pos = child;
            child = 2 * pos + 1;
        }
        // With an even number of entries the last parent has only a left child, which the loop
        // above can't handle.
        if (child == end - 1) {
            s[pos] = s[child];
            pos = child;
        }
        s[pos] = hole;
        // The way down never compared against the moved entry, so it may now sit below larger
        // parents.
        sift_up(0, pos);
    }
    return {item.cell, cost_of_key(item.key), item.region};
}

std::vector<TravelEntry> TravelHeap::entries() const {
    std::vector<TravelEntry> out;
    out.reserve(slots_.size());
    for (const Slot& s : slots_) out.push_back({s.cell, cost_of_key(s.key), s.region});
    return out;
}

RegionGrowth grow_regions(std::span<const RegionSeed> seeds, std::span<const float> travel_cost,
                          std::uint32_t width, std::uint32_t height) {
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    // Cell indices are stored in 32 bits, here and in the heap entries.
    if (cells > std::size_t{0xFFFFFFFFu}) platform::fatal("regions grid has more than 2^32 cells");
    if (travel_cost.size() < cells) platform::fatal("travel cost raster is smaller than the grid");
    RegionGrowth g;
    g.region_ids.assign(cells, kNoRegion);
    g.travel_distance.assign(cells, kUnreachedTravelDistance);
    std::uint16_t* region = g.region_ids.data();
    float* dist = g.travel_distance.data();
    const float* cost = travel_cost.data();

    TravelHeap heap;
    heap.reserve(cells / 16 + seeds.size());
    for (std::size_t id = 0; id < seeds.size(); ++id) {
        const RegionSeed& s = seeds[id];
        if (s.x >= width || s.y >= height) platform::fatal("region seed outside the grid");
        const std::uint32_t cell = s.y * width + s.x;
        // Fails only for a cell already set to 0 by an earlier seed, so the first of duplicate
        // seeds keeps it.
        if (dist[cell] > 0.0f) {
            dist[cell] = 0.0f;
            region[cell] = static_cast<std::uint16_t>(id);
            heap.push({cell, 0.0f, static_cast<std::uint16_t>(id)});
        }
    }

    const auto w = static_cast<std::int64_t>(width);
    // (dx, dy) in visiting order with the half step length.
    struct Step {
        int dx, dy;
        float half;
    };
    // The order matters: equal costs are pushed in this sequence, which shapes the heap and so its
    // ties.
    static constexpr Step kSteps[8] = {
        {-1, -1, kDiagonalHalfStep}, {0, -1, kStraightHalfStep}, {1, -1, kDiagonalHalfStep},
        {-1, 0, kStraightHalfStep},  {1, 0, kStraightHalfStep},  {-1, 1, kDiagonalHalfStep},
        {0, 1, kStraightHalfStep},   {1, 1, kDiagonalHalfStep},
    };
    std::int64_t offsets[8];
    for (int k = 0; k < 8; ++k) offsets[k] = kSteps[k].dy * w + kSteps[k].dx;

    platform::CancelPoll poll;
    while (!heap.empty()) {
        poll();
        const TravelEntry e = heap.pop();
        // A cell improved after this entry was pushed has a cheaper entry of its own, so this one
        // is stale.
        if (e.cost > dist[e.cell]) continue;
        const std::uint32_t x = e.cell % width;
        const std::uint32_t y = e.cell / width;
        const float here = cost[e.cell];
        const bool interior = x > 0 && y > 0 && x + 1 < width && y + 1 < height;
        for (int k = 0; k < 8; ++k) {
            if (!interior) {
                // The offset alone would wrap between rows: at width 5, cell 5 minus 1 is cell 4,
                // the far end of the row above.
                const std::int64_t nx = static_cast<std::int64_t>(x) + kSteps[k].dx;
                const std::int64_t ny = static_cast<std::int64_t>(y) + kSteps[k].dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= static_cast<std::int64_t>(height)) continue;
            }
            const auto n = static_cast<std::uint32_t>(static_cast<std::int64_t>(e.cell) + offsets[k]);
            const float next = kSteps[k].half * (here + cost[n]) + e.cost;
            // Strict, so on equal cost the region that arrived first keeps the cell and nothing is
            // pushed again.
            if (dist[n] > next) {
                dist[n] = next;
                region[n] = e.region;
                heap.push({n, next, e.region});
            }
        }
    }
    return g;
}

}  // namespace corvale
