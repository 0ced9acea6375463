/*
 * Tests the generated population in two ways. One test replays the same seed by hand and demands
 * equal citizens and an equally advanced stream, which pins the draw order; the others check the
 * ranges, links and log events that must hold whatever the seed. Members are read by position: the
 * first adult, then the partner, then the children.
 */
#include "halvane/src/lib/population/random_population.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/log.hpp"

namespace halvane {
namespace {

// Repeats the generator's arithmetic with plain numbers instead of calling it, so a changed
// constant or a reordered draw shows up as a differing citizen.
TEST(RandomPopulation, FollowsTheDrawOrder) {
    // The expected population rebuilt straight from the raw stream, draw by
    // draw in the documented order.
    SimRng expected = sim_rng(7);
    const std::uint64_t households = 11 + expected.uniform(0, 9);
    std::vector<Citizen> want;
    std::uint16_t next = 0;
    for (std::uint64_t h = 0; h < households; ++h) {
        // Household ids start at 0 and rise by one, so the loop index is the id.
        const HouseholdId home{static_cast<std::uint16_t>(h)};
        const bool couple = expected.bernoulli(0.75);
        const std::uint64_t y = expected.uniform(0, couple ? 32 : 43);
        const std::uint64_t d = expected.uniform(0, 365);
        const CitizenId first{next++};
        want.push_back(Citizen{std::nullopt, std::nullopt, std::nullopt, first,
                               static_cast<std::uint16_t>(6570 + 365 * y + d), home, 0});
        if (!couple) continue;
        // The first adult's years less five, never below 18. For y = 10 the range is 23 to 33.
        const std::uint64_t lo = std::max<std::uint64_t>(18 + y - 5 + 0, 18);
        const std::uint64_t hi = std::min<std::uint64_t>(18 + y + 5, 44);
        const std::uint64_t p = expected.uniform_closed(lo, hi);
        const std::uint64_t e = expected.uniform(0, 365);
        const CitizenId partner{next++};
        // The last entry is still the first adult here. Once the partner is appended, this would
        // link the partner to itself.
        want.back().spouse = partner;
        want.push_back(Citizen{first, std::nullopt, std::nullopt, partner, static_cast<std::uint16_t>(365 * p + e), home, 1});
        const std::size_t children = expected.weighted({6, 6, 3, 1});
        // The last two entries are the couple, which holds only until the first child is appended.
        const std::uint64_t younger = std::min(want[want.size() - 2].age_days, want.back().age_days) / 365;
        // An exclusive bound again: a younger parent of 18 gives 2 + 1, so children of 0 to 2
        // years.
        const std::uint64_t bound = std::min<std::uint64_t>(younger >= 16 ? younger - 16 : 0, 17) + 1;
        for (std::size_t k = 0; k < children; ++k) {
            // Years, days and sex are drawn in separate statements, which fixes their order; the
            // generator draws them in the same one.
            const std::uint64_t c = expected.uniform(0, bound);
            const std::uint64_t f = expected.uniform(0, 365);
            const bool girl = expected.bit();
            want.push_back(Citizen{std::nullopt, first, partner, CitizenId{next++},
                                   static_cast<std::uint16_t>(365 * c + f), home, static_cast<std::uint8_t>(girl)});
        }
    }

    SimRng rng = sim_rng(7);
    const Population got = generate_random_population(rng);
    ASSERT_EQ(got.citizens.size(), want.size());
    for (const Citizen& c : want) EXPECT_EQ(got.citizens.at(c.id), c) << to_string(c.id);
    EXPECT_EQ(got.households.size(), households);
    // Equal next values show that both streams stand at the same point.
    EXPECT_EQ(rng.stream.next_u64(), expected.stream.next_u64());  // nothing more was drawn
}

TEST(RandomPopulation, ShapeOverManySeeds) {
    platform::log::Capture capture;
    std::size_t singles = 0;
    std::size_t total_households = 0;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        SimRng rng = sim_rng(seed);
        const Population p = generate_random_population(rng);
        ASSERT_GE(p.households.size(), 11u);
        ASSERT_LE(p.households.size(), 19u);
        // At most 19 households of five: two adults and three children.
        ASSERT_LE(p.citizens.size(), 95u);
        // Ids have no gaps: the largest plus one equals the count. The same holds for citizens
        // below.
        EXPECT_EQ(p.households.rbegin()->first.value + 1u, p.households.size());
        EXPECT_EQ(p.citizens.rbegin()->first.value + 1u, p.citizens.size());
        for (const auto& [hid, h] : p.households) {
            ++total_households;
            // Members join at the end, so position 0 is the adult created first.
            const Citizen& first = p.citizens.at(h.members[0]);
            const std::uint16_t first_years = first.age_days / 365;
            EXPECT_EQ(first.female, 0);
            // A partner always joins before children, so one member means a single adult.
            if (h.members.size() == 1) {
                ++singles;
                EXPECT_GE(first_years, 18);
                EXPECT_LE(first_years, 60);
                EXPECT_FALSE(first.spouse);
                continue;
            }
            const Citizen& partner = p.citizens.at(h.members[1]);
            const std::uint16_t partner_years = partner.age_days / 365;
            EXPECT_LE(first_years, 49);
            EXPECT_GE(partner_years, 18);
            EXPECT_LE(partner_years, 44);
            // The five-year limit is on whole years. In days the couple can be almost six years
            // apart.
            EXPECT_LE(std::abs(int(first_years) - int(partner_years)), 5);
            // The edge case where the partner's range shrinks to one value: 49 less five is 44,
            // which is also the cap.
            if (first_years == 49) {
                EXPECT_EQ(partner_years, 44);
            }
            EXPECT_EQ(first.spouse, partner.id);
            EXPECT_EQ(partner.spouse, first.id);
            EXPECT_EQ(partner.female, 1);
            EXPECT_LE(h.members.size(), 5u);
            const std::uint16_t younger = std::min(first.age_days, partner.age_days) / 365;
            for (std::size_t k = 2; k < h.members.size(); ++k) {
                const Citizen& child = p.citizens.at(h.members[k]);
                // 6570 is 18 times 365, the age at which the first adults begin; the oldest
                // possible child has 6569 days.
                EXPECT_LT(child.age_days, 6570);
                // Computed in int so that a parent under 16 would give 0 rather than a huge
                // unsigned limit.
                EXPECT_LE(child.age_days / 365, std::min(std::max(int(younger) - 16, 0), 17));
                EXPECT_EQ(child.parent_a, first.id);
                EXPECT_EQ(child.parent_b, partner.id);
                EXPECT_FALSE(child.spouse);
            }
        }
    }
    // About a quarter of households are single adults.
    EXPECT_NEAR(double(singles) / double(total_households), 0.25, 0.04);

    const auto summaries = capture.events();
    const auto starts = capture.with_message("Generating random population");
    // One start event for each seed, since the capture was opened before the loop.
    EXPECT_EQ(starts.size(), 200u);
    EXPECT_EQ(starts[0].target, "halvane::lib::population::population");
}

TEST(RandomPopulation, SummaryEventCountsAdultsAndChildren) {
    platform::log::Capture capture;
    SimRng rng = sim_rng(11);
    const Population p = generate_random_population(rng);
    const std::size_t adults = count_adults(p);
    // Rebuilt from the returned population, so the logged figures must agree with what the caller
    // receives.
    const auto text = fmt::format("Generated random population with {} households, {} adults and {} children",
                                  p.households.size(), adults, p.citizens.size() - adults);
    const auto events = capture.with_message(text);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, platform::log::Level::Info);
    std::size_t heads = 0;
    // Counts adults by position instead of age: a single adds one, and a couple adds two however
    // many children follow.
    for (const auto& [id, h] : p.households) heads += std::min<std::size_t>(h.members.size(), 2);
    EXPECT_EQ(adults, heads);
}

}  // namespace
}  // namespace halvane
