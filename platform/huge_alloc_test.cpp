/*
 * Checks that small and large blocks can be filled and read at both ends, that large ones start on
 * a 2 MiB boundary, and that writing past one dies under AddressSanitizer.
 */
#include "platform/huge_alloc.hpp"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

TEST(HugeAlloc, LargeBlocksAreHugePageAlignedAndUsable) {
    // 1 KiB takes the malloc path; one byte over 2 MiB needs rounding up to a whole page.
    for (std::size_t bytes : {std::size_t{1} << 10, (std::size_t{2} << 20) + 1, std::size_t{37} << 20}) {
        platform::Raster<std::uint8_t> r(bytes, 7);
        EXPECT_EQ(r.front(), 7);
        EXPECT_EQ(r.back(), 7);
        if (bytes >= (std::size_t{2} << 20)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.data()) % (std::size_t{2} << 20), 0u) << bytes;
        }
    }
}

TEST(HugeAllocDeathTest, AnOverrunOfALargeBlockIsCaughtUnderAddressSanitizer) {
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_DEATH(
        {
            platform::Raster<std::uint8_t> r((std::size_t{4} << 20) + 8, 1);
            volatile std::uint8_t* end = r.data() + r.size();
            *end = 2;
        },
        "heap-buffer-overflow");
#else
    GTEST_SKIP() << "only an AddressSanitizer build sees the overrun";
#endif
}

}  // namespace
