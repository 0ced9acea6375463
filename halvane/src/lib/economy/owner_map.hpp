#pragma once
// A map from an owner to a value in ledger order: households, then
// businesses, then the government, each by id. Every owner has a fixed slot
// (ids are 16-bit), kept in heap blocks per kind of owner that are made when
// first needed: a lookup is two indexings and a walk reads slots side by
// side, since a town's ledger is walked and looked up every day by every
// step that moves money.
//
// What survives:
// - an insert or an erase of other entries: references, pointers and
//   iterators to an entry stay valid until that entry is erased;
// - a move of the map: references and pointers to entries stay valid and
//   name the entries in the map moved to (the blocks go with it); iterators
//   do not, since they hold the map's address: find the entry again;
// - a copy: the copy's entries are its own; clear() invalidates everything.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "halvane/src/lib/utils/ids.hpp"

namespace halvane {

// A household, a business, or the settlement's own government. The
// variant order is the ledger order: households, then businesses, then the
// government, each by id.
using Owner = std::variant<HouseholdId, BusinessId, SettlementId>;

// One 32-bit key per owner whose order is the ledger order (cheaper to
// compare than the variant itself, which the daily steps do a great deal).
constexpr std::uint32_t owner_key(const Owner& owner) {
    switch (owner.index()) {
        case 0: return std::get<0>(owner).value;
        case 1: return (1u << 16) | std::get<1>(owner).value;
        default: return (2u << 16) | std::get<2>(owner).value;
    }
}

struct OwnerLess {
    constexpr bool operator()(const Owner& a, const Owner& b) const { return owner_key(a) < owner_key(b); }
};

template <class T>
class OwnerMap {
    static constexpr std::uint32_t kKinds = 3;
    static constexpr std::uint32_t kBlockBits = 6;
    static constexpr std::uint32_t kBlockSlots = 1u << kBlockBits;
    static constexpr std::uint32_t kEnd = kKinds << 16;  // past every owner's key

public:
    using key_type = Owner;
    using mapped_type = T;
    using value_type = std::pair<const Owner, T>;
    using size_type = std::size_t;

    template <bool Const>
    class basic_iterator {
        using Map = std::conditional_t<Const, const OwnerMap, OwnerMap>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = OwnerMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;

        basic_iterator() = default;
        // An iterator converts to a const_iterator.
        template <bool C = Const, class = std::enable_if_t<C>>
        basic_iterator(const basic_iterator<false>& other) : map_(other.map_), key_(other.key_) {}

        reference operator*() const { return *map_->slot(key_); }
        pointer operator->() const { return &*map_->slot(key_); }
        basic_iterator& operator++() {
            key_ = map_->next_key(key_ + 1);
            return *this;
        }
        basic_iterator operator++(int) {
            basic_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const basic_iterator& a, const basic_iterator& b) { return a.key_ == b.key_; }

    private:
        friend class OwnerMap;
        friend class basic_iterator<!Const>;
        basic_iterator(Map* map, std::uint32_t key) : map_(map), key_(key) {}
        Map* map_ = nullptr;
        std::uint32_t key_ = kEnd;
    };
    using iterator = basic_iterator<false>;
    using const_iterator = basic_iterator<true>;

    OwnerMap() = default;
    OwnerMap(std::initializer_list<value_type> entries) {
        for (const auto& [owner, value] : entries) try_emplace(owner, value);
    }
    OwnerMap(const OwnerMap& other) { copy_from(other); }
    OwnerMap(OwnerMap&& other) noexcept : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {
        other.clear();
    }
    OwnerMap& operator=(const OwnerMap& other) {
        if (this != &other) {
            clear();
            copy_from(other);
        }
        return *this;
    }
    OwnerMap& operator=(OwnerMap&& other) noexcept {
        if (this != &other) {
            blocks_ = std::move(other.blocks_);
            size_ = std::exchange(other.size_, 0);
            other.clear();
        }
        return *this;
    }

    iterator begin() { return {this, next_key(0)}; }
    iterator end() { return {this, kEnd}; }
    const_iterator begin() const { return {this, next_key(0)}; }
    const_iterator end() const { return {this, kEnd}; }

    bool empty() const { return size_ == 0; }
    size_type size() const { return size_; }
    void clear() {
        for (auto& kind : blocks_) kind.clear();
        size_ = 0;
    }

    iterator find(const Owner& owner) {
        const std::uint32_t key = owner_key(owner);
        return slot(key) ? iterator{this, key} : end();
    }
    const_iterator find(const Owner& owner) const {
        const std::uint32_t key = owner_key(owner);
        return slot(key) ? const_iterator{this, key} : end();
    }
    // The first entry at or after the owner in ledger order.
    iterator lower_bound(const Owner& owner) { return {this, next_key(owner_key(owner))}; }
    const_iterator lower_bound(const Owner& owner) const { return {this, next_key(owner_key(owner))}; }
    bool contains(const Owner& owner) const { return slot(owner_key(owner)) != nullptr; }
    size_type count(const Owner& owner) const { return contains(owner) ? 1 : 0; }

    T& at(const Owner& owner) {
        auto* entry = slot(owner_key(owner));
        if (!entry) throw std::out_of_range("OwnerMap::at: no such owner");
        return entry->second;
    }
    const T& at(const Owner& owner) const {
        const auto* entry = slot(owner_key(owner));
        if (!entry) throw std::out_of_range("OwnerMap::at: no such owner");
        return entry->second;
    }
    T& operator[](const Owner& owner) { return try_emplace(owner).first->second; }

    // Inserts only if the owner is absent; the value is built only then.
    template <class... Args>
    std::pair<iterator, bool> try_emplace(const Owner& owner, Args&&... args) {
        const std::uint32_t key = owner_key(owner);
        Block& block = block_for(key);
        auto& entry = block.slots[key & (kBlockSlots - 1)];
        if (entry) return {iterator{this, key}, false};
        entry.emplace(std::piecewise_construct, std::forward_as_tuple(owner),
                      std::forward_as_tuple(std::forward<Args>(args)...));
        ++block.used;
        ++size_;
        return {iterator{this, key}, true};
    }
    template <class V>
    std::pair<iterator, bool> emplace(const Owner& owner, V&& value) {
        return try_emplace(owner, std::forward<V>(value));
    }
    std::pair<iterator, bool> insert(const value_type& entry) { return try_emplace(entry.first, entry.second); }

    // Returns the entry after the erased one.
    iterator erase(const_iterator pos) {
        const std::uint32_t key = pos.key_;
        remove(key);
        return {this, next_key(key + 1)};
    }
    iterator erase(iterator pos) { return erase(const_iterator(pos)); }
    size_type erase(const Owner& owner) {
        const std::uint32_t key = owner_key(owner);
        if (!slot(key)) return 0;
        remove(key);
        return 1;
    }

    friend bool operator==(const OwnerMap& a, const OwnerMap& b) {
        if (a.size_ != b.size_) return false;
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            if (x->first != y->first || !(x->second == y->second)) return false;
        }
        return true;
    }

private:
    struct Block {
        std::array<std::optional<value_type>, kBlockSlots> slots{};
        std::uint32_t used = 0;
    };
    using Blocks = std::vector<std::unique_ptr<Block>>;

    static std::uint32_t kind_of(std::uint32_t key) { return key >> 16; }
    static std::uint32_t block_of(std::uint32_t key) { return (key & 0xFFFFu) >> kBlockBits; }

    value_type* slot(std::uint32_t key) {
        return const_cast<value_type*>(static_cast<const OwnerMap*>(this)->slot(key));
    }
    const value_type* slot(std::uint32_t key) const {
        if (key >= kEnd) return nullptr;
        const Blocks& kind = blocks_[kind_of(key)];
        const std::uint32_t b = block_of(key);
        if (b >= kind.size() || !kind[b]) return nullptr;
        const auto& entry = kind[b]->slots[key & (kBlockSlots - 1)];
        return entry ? &*entry : nullptr;
    }

    Block& block_for(std::uint32_t key) {
        Blocks& kind = blocks_[kind_of(key)];
        const std::uint32_t b = block_of(key);
        if (b >= kind.size()) kind.resize(b + 1);
        if (!kind[b]) kind[b] = std::make_unique<Block>();
        return *kind[b];
    }

    // An emptied block is freed: ids only grow, so a town's old households
    // and businesses would otherwise keep their blocks for good.
    void remove(std::uint32_t key) {
        std::unique_ptr<Block>& block = blocks_[kind_of(key)][block_of(key)];
        block->slots[key & (kBlockSlots - 1)].reset();
        if (--block->used == 0) block.reset();
        --size_;
    }

    // The first key at or after `key` that holds an entry, or kEnd.
    std::uint32_t next_key(std::uint32_t key) const {
        while (key < kEnd) {
            const Blocks& kind = blocks_[kind_of(key)];
            std::uint32_t b = block_of(key);
            if (b >= kind.size()) {
                key = (kind_of(key) + 1) << 16;
                continue;
            }
            const Block* block = kind[b].get();
            if (!block) {
                key = (kind_of(key) << 16) | ((b + 1) << kBlockBits);
                continue;
            }
            for (std::uint32_t i = key & (kBlockSlots - 1); i < kBlockSlots; ++i) {
                if (block->slots[i]) return (key & ~(kBlockSlots - 1)) | i;
            }
            key = (key | (kBlockSlots - 1)) + 1;
        }
        return kEnd;
    }

    void copy_from(const OwnerMap& other) {
        for (std::uint32_t k = 0; k < kKinds; ++k) {
            blocks_[k].resize(other.blocks_[k].size());
            for (std::size_t b = 0; b < other.blocks_[k].size(); ++b) {
                if (other.blocks_[k][b]) {
                    blocks_[k][b] = std::make_unique<Block>(*other.blocks_[k][b]);
                }
            }
        }
        size_ = other.size_;
    }

    std::array<Blocks, kKinds> blocks_;
    std::size_t size_ = 0;
};

}  // namespace halvane
