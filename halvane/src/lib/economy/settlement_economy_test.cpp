/*
 * Checks create_business on a default SettlementEconomy: the id it hands out, the counter it
 * leaves behind, and the new entry in the site queue and business map.
 */
#include "halvane/src/lib/economy/settlement_economy.hpp"

#include <gtest/gtest.h>

namespace halvane {
namespace {

TEST(CreateBusiness, TakesTheNextIdAndQueuesForASite) {
    SettlementEconomy e;
    e.next_business_id = 4;
    e.buildings_revision = 9;
    const BusinessId id = *create_business(e, 3, household_owner(HouseholdId{2}), {{1, 5.0f}}, 12.0f);
    EXPECT_EQ(id, BusinessId{4});
    EXPECT_EQ(e.next_business_id, 5);
    EXPECT_EQ(e.site_queue, std::deque<BusinessId>{BusinessId{4}});
    EXPECT_EQ(e.buildings_revision, 10u);
    Business want;
    want.id = BusinessId{4};
    want.kind = 3;
    want.owner = household_owner(HouseholdId{2});
    want.construction = ConstructionState{{{1, 5.0f}}, 0.0f, 12.0f};
    EXPECT_EQ(e.businesses.at(id), want);
}

// Ids are 16 bits wide. The search starts at 65535, which is taken, wraps to 0, also taken, and
// settles on 1, so the counter moves to 2 and the two old entries stay beside the new one.
TEST(CreateBusiness, WrapsAndSkipsIdsStillInUse) {
    SettlementEconomy e;
    for (const std::uint16_t used : {65535, 0}) e.businesses[BusinessId{used}].id = BusinessId{used};
    e.next_business_id = 65535;
    const BusinessId id = *create_business(e, 0, government_owner(SettlementId{0}), {}, 1.0f);
    EXPECT_EQ(id, BusinessId{1});
    EXPECT_EQ(e.next_business_id, 2);
    EXPECT_EQ(e.businesses.size(), 3u);
}

}  // namespace
}  // namespace halvane
