// Fifty years of the civilisation passes on a generated world with the
// shipped definitions: the same bits on 1, 2 and 8 threads.
#include <gtest/gtest.h>

#include <iostream>

#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/civilisation_tally.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

struct FiftyYears {
    testing::CivilisationTally tally;
    std::uint64_t logged = 0;
    std::string dump;
};

FiftyYears fifty_years(int threads) {
    return platform::with_threads(threads, [] {
        platform::log::Capture capture;
        const auto& defs = testing::shipped_definitions();
        auto e = *new_engine(testing::shared_test_world(), defs.goods, defs.business_kinds, defs.civilisations, 1);
        if (!found_initial_settlements(e, 6)) ADD_FAILURE();
        FiftyYears run;
        run.tally = testing::step_and_tally(e, 50 * 365);
        run.logged = capture.with_message("diplomatic event").size();
        run.dump = testing::dump_engine(e);
        return run;
    });
}

TEST(CivilisationPasses, FiftyYearsAreTheSameOnAnyThreadCount) {
    const FiftyYears one = fifty_years(1);
    const FiftyYears two = fifty_years(2);
    const FiftyYears eight = fifty_years(8);
    EXPECT_EQ(testing::state_hash(one.dump), testing::state_hash(eight.dump));
    EXPECT_EQ(one.dump, two.dump);
    EXPECT_EQ(one.dump, eight.dump);
    EXPECT_EQ(one.tally.events_by_kind, eight.tally.events_by_kind);

    const auto& t = one.tally;
    EXPECT_GT(t.events("Insulted") + t.events("Praised"), 0u);
    // Only wars, peace and encroachment are logged.
    EXPECT_EQ(one.logged, t.events("WarDeclared") + t.events("PeaceMade") + t.events("TerritorialEncroachment"));
    std::cout << "fifty years, 6 settlements: " << t.text() << '\n';
}

}  // namespace
}  // namespace halvane
