// A hundred years of the whole simulation with the shipped definitions on
// the shared test world: wars break out, battles are fought and end in
// annexation or tribute, with the same bits on 1, 2 and 8 threads.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "halvane/src/lib/testing/war_tally.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

using T = DiplomaticEventTag;

// The checking build (sanitizers) runs thirty years: wars begin and end
// within them, at a cost the suite can bear there.
#if defined(TARNHOLLOW_SANITIZED)
constexpr std::uint64_t kYears = 30;
#else
constexpr std::uint64_t kYears = 100;
#endif

struct Century {
    testing::WarTally tally;
    std::uint64_t battle_lines = 0;
    std::string dump;
};

Century hundred_years(int threads) {
    return platform::with_threads(threads, [] {
        platform::log::Capture capture;
        HalvaneEngine e = testing::founded_engine(6, 1);
        Century run;
        run.tally = testing::step_and_tally_wars(e, kYears * 365);
        run.battle_lines = capture.with_message("battle resolved").size();
        run.dump = testing::dump_engine(e);
        return run;
    });
}

TEST(Warfare, AHundredYearsOfTheShippedCivilisationsBringWarBattlesAndTheirSpoils) {
    const Century one = hundred_years(1);
    const Century two = hundred_years(2);
    const Century eight = hundred_years(8);
    EXPECT_EQ(one.dump, two.dump);
    EXPECT_EQ(one.dump, eight.dump);

    const auto& t = one.tally;
    EXPECT_GT(t.wars_begun, 0u);
    EXPECT_GT(t.count(T::BattleResolved), 0u);
    EXPECT_EQ(one.battle_lines, t.count(T::BattleResolved));
    EXPECT_GT(t.count(T::SettlementAnnexed) + t.count(T::TributeEstablished), 0u);
    std::cout << kYears << " years, 6 settlements:";
    for (const auto& [tag, n] : t.events) {
        DiplomaticEventKind k;
        k.tag = tag;
        std::cout << ' ' << diplomatic_event_text(k).substr(0, diplomatic_event_text(k).find(' ')) << '=' << n;
    }
    std::cout << "; wars begun " << t.wars_begun << ", victories " << t.victories << '\n';
}

}  // namespace
}  // namespace halvane
