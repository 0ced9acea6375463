#include "halvane/src/lib/city_layout/ground_cache.hpp"

namespace halvane::city_layout {

GroundCache& GroundCache::operator=(const GroundCache& other) {
    if (this != &other) constraint_.reset();
    return *this;
}

const WorldConstraint& GroundCache::constraint_for(const corvale::GeneratedWorld& world) {
    if (!constraint_ || constraint_->world.get() != &world) {
        // Not owning: the engine holds the world for as long as its settlements.
        constraint_ = std::make_unique<WorldConstraint>(
            make_world_constraint(std::shared_ptr<const corvale::GeneratedWorld>(std::shared_ptr<void>{}, &world)));
    }
    return *constraint_;
}

}  // namespace halvane::city_layout
