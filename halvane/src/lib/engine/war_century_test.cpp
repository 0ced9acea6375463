// A hundred years of the whole simulation with the shipped definitions on
// the shared test world: wars break out, battles are fought and end in
// annexation or tribute, with the same bits on 1, 2 and 8 threads.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

constexpr const char* kTagNames[] = {
    "Praised", "Insulted", "AidSent", "AidRefused", "TradeAccessGranted", "TradeAccessRevoked", "BordersOpened",
    "BordersClosed", "DefensivePactFormed", "DefensivePactProposed", "DefensivePactRejected",
    "NonAggressionPactProposed", "NonAggressionPactRejected", "TradeAccessProposed", "TradeAccessRejected",
    "DefensivePactBroken", "NonAggressionPactFormed", "NonAggressionPactBroken", "WarDeclared", "PeaceMade",
    "BattleResolved", "TributeEstablished", "TributePaid", "GoodsTributePaid", "SettlementAnnexed",
    "CulturalAssimilationCompleted", "SettlementLiberated", "OccupationCostPaid"};

struct Century {
    std::map<std::string, std::uint64_t> events;  // by kind, without payload
    std::uint64_t victories = 0;
    std::uint64_t wars_begun = 0;  // pairs going from peace to war
    std::uint64_t battle_lines = 0;
    std::string dump;

    std::uint64_t count(const std::string& kind) const {
        const auto it = events.find(kind);
        return it == events.end() ? 0 : it->second;
    }
};

Century hundred_years(int threads) {
    return platform::with_threads(threads, [] {
        platform::log::Capture capture;
        const auto& defs = testing::shipped_definitions();
        auto e = *new_engine(testing::shared_test_world(), defs.goods, defs.business_kinds, defs.civilisations, 1);
        if (!found_initial_settlements(e, 6)) ADD_FAILURE();
        Century run;
        std::map<std::pair<CivilisationId, CivilisationId>, bool> war;
        for (int d = 0; d < 100 * 365; ++d) {
            step_days(e, 1);
            for (const auto& [key, treaty] : e.diplomacy.treaties) {
                bool& was = war[key];
                run.wars_begun += treaty.at_war && !was;
                was = treaty.at_war;
            }
            const auto& events = e.diplomacy.recent_events;
            for (auto it = events.rbegin(); it != events.rend() && it->day == e.day; ++it) {
                const auto tag = static_cast<std::size_t>(it->kind.tag);
                ++run.events[tag < std::size(kTagNames) ? kTagNames[tag] : "other"];
                if (it->kind.tag == DiplomaticEventTag::BattleResolved && it->kind.attacker_won) ++run.victories;
            }
        }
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

    EXPECT_GT(one.wars_begun, 0u);
    EXPECT_GT(one.count("BattleResolved"), 0u);
    EXPECT_EQ(one.battle_lines, one.count("BattleResolved"));
    EXPECT_GT(one.count("SettlementAnnexed") + one.count("TributeEstablished"), 0u);
    std::cout << "a hundred years, 6 settlements:";
    for (const auto& [kind, n] : one.events) std::cout << ' ' << kind << '=' << n;
    std::cout << "; wars begun " << one.wars_begun << ", victories " << one.victories << '\n';
}

}  // namespace
}  // namespace halvane
