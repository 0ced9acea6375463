#pragma once
// A loaded set of definitions of one type: the records in the order they were
// added, and an index from definition id to position.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "platform/error.hpp"

namespace pellmark {

// Transparent hashing so lookups by string_view do not allocate.
struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

template <class T>
struct DefinitionSet {
    std::vector<T> items;
    std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> index;
    // The file each record was read from, by position; empty text for a
    // record made in memory. Checks made after loading name it.
    std::vector<std::string> files;

    // Appends the record; an id already present fails and changes nothing.
    platform::Status insert(T record, std::string file = {}) {
        if (index.contains(std::string_view(record.id)))
            return platform::fail(fmt::format("duplicate definition id `{}`", record.id));
        index.emplace(record.id, items.size());
        items.push_back(std::move(record));
        files.resize(items.size() - 1);
        files.push_back(std::move(file));
        return {};
    }

    // The file the record at `position` was read from; empty when unknown.
    std::string_view file_of(std::size_t position) const {
        return position < files.size() ? std::string_view(files[position]) : std::string_view();
    }

    // The position of the record with this id, or nullopt when there is none.
    std::optional<std::size_t> position(std::string_view id) const {
        auto it = index.find(id);
        if (it == index.end()) return std::nullopt;
        return it->second;
    }

    bool contains(std::string_view id) const { return index.find(id) != index.end(); }

    // The record with this id; the set must hold it.
    const T& get(std::string_view id) const {
        auto it = index.find(id);
        if (it == index.end()) platform::fatal(fmt::format("definition `{}` is not loaded", id));
        return items[it->second];
    }

    std::size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    const T& operator[](std::size_t position) const { return items[position]; }
    typename std::vector<T>::const_iterator begin() const { return items.begin(); }
    typename std::vector<T>::const_iterator end() const { return items.end(); }
};

}  // namespace pellmark
