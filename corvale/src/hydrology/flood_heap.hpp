#pragma once
// The min-heap of the depression fill. Its sift rules fix the order among
// equal keys, and that order fixes the order of the flow additions, so the
// mechanics are spelled out here rather than left to a library heap:
// push sifts up while strictly smaller than the parent; pop moves the last
// entry into the root, walks it all the way down to the bottom level along
// the smaller child (the right one on a tie), then sifts it up again.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/numeric.hpp"

namespace corvale {

struct FloodHeapEntry {
    std::uint64_t cell;
    float key;
};

class FloodHeap {
public:
    void reserve(std::size_t n) { items_.reserve(n); }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }

    // Cells are grid indices, which the hydrology stage keeps below 2^32.
    void push(std::uint64_t cell, float key) {
        items_.push_back(Item{platform::total_order_key(key), static_cast<std::uint32_t>(cell)});
        sift_up(items_.size() - 1);
    }

    // The entry with the smallest key in IEEE total order. Heap must not be empty.
    FloodHeapEntry pop() {
        Item top = items_.front();
        Item last = items_.back();
        items_.pop_back();
        if (!items_.empty()) {
            items_[0] = last;
            sift_down_to_bottom_then_up();
        }
        // The total-order key transform is its own inverse.
        const auto bits = static_cast<std::uint32_t>(top.order) ^ (static_cast<std::uint32_t>(top.order >> 31) >> 1);
        return FloodHeapEntry{top.cell, std::bit_cast<float>(bits)};
    }

private:
    struct Item {
        std::int32_t order;  // total-order key of the f32 key
        std::uint32_t cell;
    };

    void sift_up(std::size_t pos) {
        const Item moving = items_[pos];
        while (pos > 0) {
            const std::size_t parent = (pos - 1) / 2;
            if (!(moving.order < items_[parent].order)) break;
            items_[pos] = items_[parent];
            pos = parent;
        }
        items_[pos] = moving;
    }

    void sift_down_to_bottom_then_up() {
        const std::size_t end = items_.size();
        const Item moving = items_[0];
        std::size_t pos = 0;
        std::size_t child = 1;
        while (end >= 2 && child <= end - 2) {
            // Right child when it is smaller or equal.
            child += items_[child + 1].order <= items_[child].order ? 1 : 0;
            items_[pos] = items_[child];
            pos = child;
            child = 2 * pos + 1;
        }
        if (child == end - 1) {
            items_[pos] = items_[child];
            pos = child;
        }
        items_[pos] = moving;
        sift_up(pos);
    }

    std::vector<Item> items_;
};

}  // namespace corvale
