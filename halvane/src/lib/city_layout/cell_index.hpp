#pragma once
// A list of entries per 64-tile cell, read through a flat grid.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "halvane/src/lib/city_layout/utils.hpp"

namespace halvane::city_layout {

using Cell = std::pair<std::int32_t, std::int32_t>;

// Entries listed by cell: the map of cells is the index (what copies compare,
// dumps read and tests write), and a flat grid over the cells' bounding box
// points at its lists, so a query reads a cell without hashing. Map nodes
// stay put as the map grows, so the grid only follows cells made and
// dropped; a copy builds its own. A box too large for the grid falls back
// to the map. The grid is the container's own, as a hash map's buckets are:
// never compared or dumped, and made again from the map by a copy.
//
// What survives: a reference to a cell's list survives making and dropping
// other cells and a move of the index; iterators are the hash map's, which
// making a cell may invalidate.
template <class Id>
class CellIndex {
public:
    using Map = std::unordered_map<Cell, std::vector<Id>, CellHash>;
    using key_type = Cell;
    using mapped_type = std::vector<Id>;
    using value_type = typename Map::value_type;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    CellIndex() = default;
    CellIndex(const CellIndex& other) : map_(other.map_) { rebuild(); }
    // The nodes, and so the grid's pointers, go with the map.
    CellIndex(CellIndex&& other) noexcept { take(other); }
    CellIndex& operator=(const CellIndex& other) {
        if (this != &other) {
            map_ = other.map_;
            rebuild();
        }
        return *this;
    }
    CellIndex& operator=(CellIndex&& other) noexcept {
        if (this != &other) take(other);
        return *this;
    }
    friend bool operator==(const CellIndex& a, const CellIndex& b) { return a.map_ == b.map_; }

    std::vector<Id>& operator[](const Cell& c) {
        auto [it, made] = map_.try_emplace(c);
        if (made) note_made(it);
        return it->second;
    }
    iterator erase(iterator it) {
        if (std::vector<Id>** slot = slot_of(it->first)) *slot = nullptr;
        return map_.erase(it);
    }
    iterator find(const Cell& c) { return map_.find(c); }
    const_iterator find(const Cell& c) const { return map_.find(c); }
    const std::vector<Id>& at(const Cell& c) const { return map_.at(c); }
    bool contains(const Cell& c) const { return map_.contains(c); }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }

    // f(list) for every listed cell of the cell rectangle, rows of cells from
    // the lowest, each row from its lowest cell.
    template <class F>
    void for_each_list(std::int32_t cx0, std::int32_t cy0, std::int32_t cx1, std::int32_t cy1, F&& f) const {
        if (map_.empty()) return;
        if (!gridded_) {
            for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
                for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
                    auto it = map_.find(Cell{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)});
                    if (it != map_.end()) f(it->second);
                }
            }
            return;
        }
        const std::int64_t x0 = std::max<std::int64_t>(cx0, x0_);
        const std::int64_t x1 = std::min<std::int64_t>(cx1, x0_ + width_ - 1);
        const std::int64_t y0 = std::max<std::int64_t>(cy0, y0_);
        const std::int64_t y1 = std::min<std::int64_t>(cy1, y0_ + height_ - 1);
        for (std::int64_t cy = y0; cy <= y1; ++cy) {
            const std::int64_t row = (cy - y0_) * width_ - x0_;
            for (std::int64_t cx = x0; cx <= x1; ++cx) {
                if (const std::vector<Id>* list = grid_[static_cast<std::size_t>(row + cx)]) f(*list);
            }
        }
    }

private:
    static constexpr std::int64_t kMostSlots = std::int64_t{1} << 18;

    void take(CellIndex& other) noexcept {
        map_ = std::move(other.map_);
        grid_ = std::move(other.grid_);
        x0_ = other.x0_;
        y0_ = other.y0_;
        width_ = other.width_;
        height_ = other.height_;
        gridded_ = other.gridded_;
        other.map_.clear();
        other.grid_.clear();
        other.x0_ = other.y0_ = other.width_ = other.height_ = 0;
        other.gridded_ = true;
    }

    std::vector<Id>** slot_of(const Cell& c) {
        if (!gridded_) return nullptr;
        const std::int64_t x = std::int64_t{c.first} - x0_;
        const std::int64_t y = std::int64_t{c.second} - y0_;
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
        return &grid_[static_cast<std::size_t>(y * width_ + x)];
    }

    void note_made(iterator it) {
        if (!gridded_) return;
        if (std::vector<Id>** slot = slot_of(it->first)) {
            *slot = &it->second;
            return;
        }
        // Outside the box: widen it by half again on every side, so a growing
        // town rebuilds its grid only now and then.
        std::int64_t lx = it->first.first, ly = it->first.second, hx = lx, hy = ly;
        if (width_ > 0) {
            lx = std::min(lx, x0_);
            ly = std::min(ly, y0_);
            hx = std::max(hx, x0_ + width_ - 1);
            hy = std::max(hy, y0_ + height_ - 1);
        }
        const std::int64_t mx = std::max<std::int64_t>(4, (hx - lx + 1) / 2);
        const std::int64_t my = std::max<std::int64_t>(4, (hy - ly + 1) / 2);
        lay_out(lx - mx, ly - my, hx + mx, hy + my);
    }

    void rebuild() {
        gridded_ = true;
        grid_.clear();
        x0_ = y0_ = width_ = height_ = 0;
        if (map_.empty()) return;
        std::int64_t lx = std::numeric_limits<std::int64_t>::max(), ly = lx;
        std::int64_t hx = std::numeric_limits<std::int64_t>::min(), hy = hx;
        for (const auto& [c, ids] : map_) {
            lx = std::min<std::int64_t>(lx, c.first);
            ly = std::min<std::int64_t>(ly, c.second);
            hx = std::max<std::int64_t>(hx, c.first);
            hy = std::max<std::int64_t>(hy, c.second);
        }
        lay_out(lx, ly, hx, hy);
    }

    // A grid over the box, filled from the map; too large a box: none.
    void lay_out(std::int64_t lx, std::int64_t ly, std::int64_t hx, std::int64_t hy) {
        const std::int64_t w = hx - lx + 1;
        const std::int64_t h = hy - ly + 1;
        grid_.clear();
        if (w > kMostSlots || h > kMostSlots || w * h > kMostSlots) {
            gridded_ = false;
            x0_ = y0_ = width_ = height_ = 0;
            return;
        }
        x0_ = lx;
        y0_ = ly;
        width_ = w;
        height_ = h;
        grid_.assign(static_cast<std::size_t>(w * h), nullptr);
        for (auto& [c, ids] : map_) *slot_of(c) = &ids;
    }

    Map map_;
    std::vector<std::vector<Id>*> grid_;  // row by row from (x0_, y0_)
    std::int64_t x0_ = 0;
    std::int64_t y0_ = 0;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    bool gridded_ = true;  // false: the box outgrew the grid, queries hash
};

}  // namespace halvane::city_layout
