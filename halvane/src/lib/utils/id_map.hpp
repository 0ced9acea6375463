#pragma once
// A map from a typed id to a value, kept as one vector sorted by id. The
// big per-town maps (citizens, households, businesses, jobs…) are walked in
// id order every day, so their entries sit side by side. Ids are handed out
// increasingly, so an insertion is nearly always an append.
//
// Unlike std::map, an insertion or erasure moves entries: it invalidates
// every reference, pointer and iterator into the map. Re-find by id after
// changing the map. Removing many entries at once goes through erase_if,
// which shifts each survivor once.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace halvane {

template <class Key, class Value>
class IdMap {
public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = std::pair<Key, Value>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = value_type&;
    using const_reference = const value_type&;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using reverse_iterator = typename std::vector<value_type>::reverse_iterator;
    using const_reverse_iterator = typename std::vector<value_type>::const_reverse_iterator;

    IdMap() = default;
    IdMap(std::initializer_list<value_type> entries) {
        for (const auto& e : entries) emplace(e.first, e.second);
    }

    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    const_iterator cbegin() const noexcept { return entries_.cbegin(); }
    const_iterator cend() const noexcept { return entries_.cend(); }
    reverse_iterator rbegin() noexcept { return entries_.rbegin(); }
    reverse_iterator rend() noexcept { return entries_.rend(); }
    const_reverse_iterator rbegin() const noexcept { return entries_.rbegin(); }
    const_reverse_iterator rend() const noexcept { return entries_.rend(); }

    bool empty() const noexcept { return entries_.empty(); }
    size_type size() const noexcept { return entries_.size(); }
    void clear() noexcept { entries_.clear(); }
    void reserve(size_type n) { entries_.reserve(n); }

    iterator lower_bound(Key key) { return begin() + static_cast<difference_type>(lower_index(key)); }
    const_iterator lower_bound(Key key) const { return begin() + static_cast<difference_type>(lower_index(key)); }
    iterator upper_bound(Key key) {
        return std::upper_bound(begin(), end(), key, [](const Key& k, const value_type& e) { return k < e.first; });
    }
    const_iterator upper_bound(Key key) const {
        return std::upper_bound(begin(), end(), key, [](const Key& k, const value_type& e) { return k < e.first; });
    }

    iterator find(Key key) {
        const auto it = lower_bound(key);
        return it != end() && it->first == key ? it : end();
    }
    const_iterator find(Key key) const {
        const auto it = lower_bound(key);
        return it != end() && it->first == key ? it : end();
    }
    bool contains(Key key) const { return find(key) != end(); }
    size_type count(Key key) const { return contains(key) ? 1 : 0; }

    Value& at(Key key) {
        const auto it = find(key);
        if (it == end()) throw std::out_of_range("IdMap::at: no such id");
        return it->second;
    }
    const Value& at(Key key) const {
        const auto it = find(key);
        if (it == end()) throw std::out_of_range("IdMap::at: no such id");
        return it->second;
    }
    Value& operator[](Key key) { return try_emplace(key).first->second; }

    // Inserts only if the id is absent; the value is built only then.
    template <class... Args>
    std::pair<iterator, bool> try_emplace(Key key, Args&&... args) {
        if (entries_.empty() || entries_.back().first < key) {
            entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                                  std::forward_as_tuple(std::forward<Args>(args)...));
            return {end() - 1, true};
        }
        const std::size_t at = lower_index(key);
        if (entries_[at].first == key) return {begin() + static_cast<difference_type>(at), false};
        const auto it = entries_.emplace(begin() + static_cast<difference_type>(at), std::piecewise_construct,
                                         std::forward_as_tuple(key),
                                         std::forward_as_tuple(std::forward<Args>(args)...));
        return {it, true};
    }
    template <class V>
    std::pair<iterator, bool> emplace(Key key, V&& value) {
        return try_emplace(key, std::forward<V>(value));
    }
    std::pair<iterator, bool> insert(const value_type& entry) { return try_emplace(entry.first, entry.second); }
    std::pair<iterator, bool> insert(value_type&& entry) { return try_emplace(entry.first, std::move(entry.second)); }
    template <class V>
    std::pair<iterator, bool> insert_or_assign(Key key, V&& value) {
        auto [it, inserted] = try_emplace(key, std::forward<V>(value));
        if (!inserted) it->second = std::forward<V>(value);
        return {it, inserted};
    }
    // The hint is only a guess: a wrong one costs a search, never a misplaced entry.
    template <class V>
    iterator emplace_hint(const_iterator hint, Key key, V&& value) {
        const bool fits = (hint == cbegin() || std::prev(hint)->first < key) && (hint == cend() || key < hint->first);
        if (!fits) return try_emplace(key, std::forward<V>(value)).first;
        return entries_.emplace(hint, std::piecewise_construct, std::forward_as_tuple(key),
                                std::forward_as_tuple(std::forward<V>(value)));
    }

    // Returns the entry after the erased one.
    iterator erase(const_iterator pos) { return entries_.erase(pos); }
    iterator erase(iterator pos) { return entries_.erase(pos); }
    iterator erase(const_iterator first, const_iterator last) { return entries_.erase(first, last); }
    size_type erase(Key key) {
        const auto it = find(key);
        if (it == end()) return 0;
        entries_.erase(it);
        return 1;
    }
    // Removes every entry for which pred(entry) holds, in one pass; returns
    // how many went.
    template <class Pred>
    friend size_type erase_if(IdMap& map, Pred pred) {
        const auto first = std::remove_if(map.entries_.begin(), map.entries_.end(), pred);
        const auto removed = static_cast<size_type>(map.entries_.end() - first);
        map.entries_.erase(first, map.entries_.end());
        return removed;
    }

    friend bool operator==(const IdMap&, const IdMap&) = default;

private:
    std::size_t lower_index(Key key) const {
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                         [](const value_type& e, const Key& k) { return e.first < k; });
        return static_cast<std::size_t>(it - entries_.begin());
    }

    std::vector<value_type> entries_;
};

}  // namespace halvane
