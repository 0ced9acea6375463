/*
 * Two consecutive draws on the same thread must give different seeds.
 */
#include "corvale/src/viewer/controls/random_seed.hpp"

#include <gtest/gtest.h>

namespace corvale::viewer {
namespace {

TEST(ChaCha, RandomSeedsDiffer) { EXPECT_NE(random_seed(), random_seed()); }

}  // namespace
}  // namespace corvale::viewer
