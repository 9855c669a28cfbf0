// Data resources of the test program (see WinTests.rc).
#include <gtest/gtest.h>

#include "../base/ReportWatch.h"
#include "base/DataResource.h"

namespace {

constexpr int kTestResId = 4200;
constexpr int kMissingResId = 4299;
// "Tessary", a zero, "data" and the 16-bit word 0x4241
const char kTestResBytes[] = "Tessary\0dataAB";
constexpr size_t kTestResSize = sizeof(kTestResBytes) - 1;

TEST(DataResource, LoadCopiesAllBytesAndAddsAZero) {
    ReportWatch reports;
    ByteSlice d = LoadDataResource(kTestResId);
    ASSERT_EQ(d.size, kTestResSize);
    EXPECT_EQ(memcmp(d.d, kTestResBytes, kTestResSize), 0);
    EXPECT_EQ(d.d[d.size], 0);
    free(d.d);
    EXPECT_EQ(reports.Count(), 0);

    ByteSlice missing = LoadDataResource(kMissingResId);
    EXPECT_EQ(missing.d, nullptr);
    EXPECT_EQ(missing.size, 0u);
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_EQ(reports.Last(), "!resSrc");
}

TEST(DataResource, LockKeepsTheLookupInTheCache) {
    DataResourceCache cache;
    ASSERT_TRUE(LockDataResource(kTestResId, &cache));
    EXPECT_EQ(cache.size, (i64)kTestResSize);
    EXPECT_EQ(memcmp(cache.data, kTestResBytes, kTestResSize), 0);
    const u8* data = cache.data;
    EXPECT_TRUE(LockDataResource(kTestResId, &cache));
    EXPECT_EQ(cache.data, data);

    DataResourceCache missing;
    EXPECT_FALSE(LockDataResource(kMissingResId, &missing));
    EXPECT_EQ(missing.size, -1);
    // a found cache entry is trusted without a second lookup, a missing one too
    EXPECT_FALSE(LockDataResource(kTestResId, &missing));
}

} // namespace
