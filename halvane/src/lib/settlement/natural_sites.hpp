#pragma once
// The natural-site survey: every thirty days each business kind's list of
// world cells around the settlement that meet its environment requirements
// grows by one ring, best cells first.

#include <cstdint>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"

namespace halvane {

inline constexpr std::uint64_t kSurveyPeriodDays = 30;
inline constexpr std::size_t kMaxSitesPerKind = 32;
inline constexpr std::size_t kSitesForComplete = 24;
inline constexpr std::uint64_t kSurveyRings = 6;

struct SiteMatch {
    bool matches = false;
    float score = 0.0f;
};

// The cell test, in world cell coordinates: flags, bounds, biomes, then the
// resource clauses (the score is the sum of each clause's best abundance).
SiteMatch site_matches(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y,
                       const pellmark::EnvironmentRequirements& requirements);

// Whether the survey has a kind left to scan, among `kinds` business kinds.
// Once every kind is complete a survey day reads nothing, though it comes
// every thirty days all the same.
bool survey_has_work(const Settlement& settlement, std::size_t kinds);

// Scans the next ring of every incomplete kind and sets the next survey day.
// A cell is listed at most once per kind, whatever the ring radii round to.
void run_natural_site_survey(Settlement& settlement, std::uint64_t day, const BusinessKindSet& kinds,
                             const corvale::GeneratedWorld& world);

}  // namespace halvane
