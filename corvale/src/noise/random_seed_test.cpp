/*
 * Two successive draws on one thread must give different values.
 */
#include "corvale/src/noise/random_seed.hpp"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(ChaCha, RandomSeedsDiffer) { EXPECT_NE(random_seed(), random_seed()); }

}  // namespace
}  // namespace corvale
