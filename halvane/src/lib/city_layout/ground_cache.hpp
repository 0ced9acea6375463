#pragma once
// A settlement's world constraint kept from day to day: its verdicts depend
// on the immutable world alone, and a town asks about the same tiles again
// and again. It is a cache, not state: a copy starts empty and any two
// compare equal, so it never shows in a settlement's state or its dump.

#include <memory>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/city_layout/world_constraint.hpp"

namespace halvane::city_layout {

class GroundCache {
public:
    GroundCache() = default;
    GroundCache(const GroundCache&) {}
    GroundCache(GroundCache&&) noexcept = default;
    GroundCache& operator=(const GroundCache& other);
    GroundCache& operator=(GroundCache&&) noexcept = default;
    friend bool operator==(const GroundCache&, const GroundCache&) { return true; }

    // The constraint on `world`, built on first use and again for another
    // world. The world must outlive the cache's use of it.
    const WorldConstraint& constraint_for(const corvale::GeneratedWorld& world);

private:
    std::unique_ptr<WorldConstraint> constraint_;
};

}  // namespace halvane::city_layout
