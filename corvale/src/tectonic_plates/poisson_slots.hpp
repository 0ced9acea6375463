#pragma once
// Slot storage of the Poisson sampling's background grid: each slot empty
// (kPoissonEmptySlot) or holding a point index, read and written by row and
// column.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvale {

inline constexpr std::uint32_t kPoissonEmptySlot = 0xFFFFFFFFu;

// Every slot held, row-major.
struct DenseSlots {
    std::vector<std::uint32_t>& slots;
    std::size_t cols;
    std::uint32_t get(std::size_t row, std::size_t col) const { return slots[row * cols + col]; }
    void set(std::size_t row, std::size_t col, std::uint32_t index) { slots[row * cols + col] = index; }
};

// A held grid read only.
struct DenseView {
    const std::vector<std::uint32_t>& slots;
    std::size_t cols;
    std::uint32_t get(std::size_t row, std::size_t col) const { return slots[row * cols + col]; }
};

// Only the tiles of 8 x 8 slots that hold a point, found through an
// open-addressing table: a few points on a grid of billions of slots, in
// memory of the order of the points. Neighbouring slots share a tile, so a
// rejection test reads a few tiles rather than scattered memory.
class SparseSlots {
public:
    explicit SparseSlots(std::size_t cols) : tile_cols_((static_cast<std::uint64_t>(cols) + 7) / 8) { rehash(1024); }

    std::uint32_t get(std::size_t row, std::size_t col) const {
        const std::uint32_t tile = find(key(row, col));
        return tile == kNoTile ? kPoissonEmptySlot : tiles_[offset(tile, row, col)];
    }

    void set(std::size_t row, std::size_t col, std::uint32_t index) {
        const std::uint64_t k = key(row, col);
        std::uint32_t tile = find(k);
        if (tile == kNoTile) {
            tile = add(k);
            last_key_ = k;
            last_tile_ = tile;
        }
        tiles_[offset(tile, row, col)] = index;
    }

private:
    static constexpr std::uint32_t kNoTile = 0xFFFFFFFFu;
    static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

    std::uint64_t key(std::size_t row, std::size_t col) const {
        return static_cast<std::uint64_t>(row / 8) * tile_cols_ + col / 8;
    }
    static std::size_t offset(std::uint32_t tile, std::size_t row, std::size_t col) {
        return std::size_t{tile} * 64 + (row % 8) * 8 + col % 8;
    }
    std::size_t home(std::uint64_t k) const {
        return static_cast<std::size_t>((k * 0x9e3779b97f4a7c15ull) >> shift_);
    }
    // A rejection test's 25 slots lie in at most four tiles, mostly one:
    // the last tile found answers most lookups without a probe.
    std::uint32_t find(std::uint64_t k) const {
        if (k == last_key_) return last_tile_;
        for (std::size_t at = home(k);; at = (at + 1) & (keys_.size() - 1)) {
            if (keys_[at] == k || keys_[at] == kNoKey) {
                last_key_ = k;
                last_tile_ = keys_[at] == k ? values_[at] : kNoTile;
                return last_tile_;
            }
        }
    }
    void place(std::uint64_t k, std::uint32_t tile) {
        std::size_t at = home(k);
        while (keys_[at] != kNoKey) at = (at + 1) & (keys_.size() - 1);
        keys_[at] = k;
        values_[at] = tile;
    }
    std::uint32_t add(std::uint64_t k) {
        const auto tile = static_cast<std::uint32_t>(tiles_.size() / 64);
        tiles_.resize(tiles_.size() + 64, kPoissonEmptySlot);
        // At most half full: probes stay short.
        if (std::size_t{tile} * 2 + 2 > keys_.size()) rehash(keys_.size() * 2);
        place(k, tile);
        return tile;
    }
    void rehash(std::size_t size) {
        std::vector<std::uint64_t> keys = std::move(keys_);
        std::vector<std::uint32_t> values = std::move(values_);
        keys_.assign(size, kNoKey);
        values_.assign(size, kNoTile);
        shift_ = 64;
        for (std::size_t s = size; s > 1; s /= 2) --shift_;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != kNoKey) place(keys[i], values[i]);
        }
    }

    std::uint64_t tile_cols_;
    int shift_ = 64;
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;
    std::vector<std::uint32_t> tiles_;
    mutable std::uint64_t last_key_ = kNoKey;
    mutable std::uint32_t last_tile_ = kNoTile;
};

}  // namespace corvale
