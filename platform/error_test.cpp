/*
 * Wraps one failure twice and checks that the newest context line comes out first, the starting
 * message last, and the joined form keeps that order.
 */
#include "platform/error.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Error, ChainDisplaysOutermostFirst) {
    platform::Result<int> r = platform::fail("missing field `id` at line 1 column 2");
    r = platform::with_context(std::move(r), "failed to parse goods/a.json");
    r = platform::with_context(std::move(r), "loading goods");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outermost(), "loading goods");
    EXPECT_EQ(r.error().root(), "missing field `id` at line 1 column 2");
    EXPECT_EQ(r.error().full(), "loading goods: failed to parse goods/a.json: missing field `id` at line 1 column 2");
}

}  // namespace
