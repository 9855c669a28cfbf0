/*
 * Checks the 32-bit hash against a known value, then the case-folding variants built on it, then
 * the string-to-int map. The map tests look into map.h to see the bucket count and the free list,
 * because growth and node reuse do not show in the results of Insert, Get and Remove.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/MurmurHash.h"
#include "base/StrIntHashMap.h"

// The published verification of 32-bit MurmurHash2: hash keys {0}, {0,1},
// ... {0..254} with seeds 256 - len, then hash the 256 little-endian results
// with seed 0.
TEST(MurmurHash, PublishedVerificationValue) {
    u8 key[256];
    u8 hashes[256 * 4];
    for (int i = 0; i < 256; i++) {
        key[i] = (u8)i;
        u32 h = MurmurHash2(key, (size_t)i, (u32)(256 - i));
        for (int b = 0; b < 4; b++) {
            // Storing the lowest byte first by shifting keeps the input of the final hash the same
            // on any host byte order.
            hashes[i * 4 + b] = (u8)(h >> (8 * b));
        }
    }
    EXPECT_EQ(MurmurHash2(hashes, sizeof(hashes), 0), 0x27864C1Eu);
}

TEST(MurmurHash, ProgramSeedAndCaseFolding) {
    // the empty text is the final mix of the seed alone
    u32 h = kMurmurHashSeed;
    // With no input bytes the main loop and the tail add nothing, so these three steps are the
    // whole hash.
    h ^= h >> 13;
    h *= 0x5bd1e995;
    h ^= h >> 15;
    EXPECT_EQ(MurmurHash2("", 0), h);
    EXPECT_EQ(MurmurHash2("abc", 3), MurmurHash2("abc", 3, kMurmurHashSeed));
    EXPECT_NE(MurmurHash2("abc", 3), MurmurHash2("abd", 3));
    // tail bytes are taken as unsigned
    EXPECT_NE(MurmurHash2("\xFF", 1), MurmurHash2("\x7F", 1));

    EXPECT_EQ(MurmurHashStrI("Hello World"), MurmurHashStrI("hELLO wORLD"));
    EXPECT_EQ(MurmurHashStrI("Hello"), MurmurHash2("hello", 5));
    EXPECT_NE(MurmurHashStrI("\xC3\x89"), MurmurHashStrI("\xC3\xA9")); // only A-Z fold
    EXPECT_EQ(MurmurHashStrI(nullptr), MurmurHash2("", 0));
    EXPECT_EQ(MurmurHashWStrI(L"ABC"), MurmurHash2("abc", 3));
    // Both non-ASCII units are hashed as the byte 0x80, so texts that differ just in such units
    // can collide.
    EXPECT_EQ(MurmurHashWStrI(L"a\x20AC\x00E9"), MurmurHash2("a\x80\x80", 3));
}

// Buckets double once the keys reach one and a half times their number: with 2 buckets the third
// key grows the table to 4, the sixth to 8, and the twelfth to 16. A table of one bucket grows at
// its first key.
TEST(StrIntHashMap, GrowsAtOneAndAHalfKeysPerBucket) {
    StrIntHashMap map(0);
    EXPECT_EQ(map.h->nEntries, 1u);
    struct Step {
        int nKeys;
        size_t nBuckets;
    } steps[] = {{1, 2}, {2, 2}, {3, 4}, {5, 4}, {6, 8}, {12, 16}};
    int inserted = 0;
    for (const Step& s : steps) {
        for (; inserted < s.nKeys; inserted++) {
            ASSERT_TRUE(map.Insert(std::to_string(inserted).c_str(), inserted));
        }
        EXPECT_EQ(map.h->nEntries, s.nBuckets) << s.nKeys << " keys";
    }
    // The requested size is rounded up to a power of two.
    EXPECT_EQ(StrIntHashMap(100).h->nEntries, 128u);
    // Looking up the early keys again shows that they survived each doubling.
    for (int i = 0; i < inserted; i++) {
        int v = -1;
        ASSERT_TRUE(map.Get(std::to_string(i).c_str(), &v));
        EXPECT_EQ(v, i);
    }
}

TEST(StrIntHashMap, InsertGetRemove) {
    StrIntHashMap map(4);
    const char* stored = nullptr;
    char key[] = "key";
    EXPECT_TRUE(map.Insert(key, -7, nullptr, &stored));
    EXPECT_NE(stored, key); // the map keeps its own copy
    // Changing the caller's buffer must not affect the stored key, which the lookups below still
    // find as "key".
    key[0] = 'K';
    int existing = 0;
    const char* again = nullptr;
    EXPECT_FALSE(map.Insert("key", 99, &existing, &again));
    EXPECT_EQ(existing, -7);
    EXPECT_EQ(again, stored);
    int v = 0;
    EXPECT_TRUE(map.Get("key", &v));
    EXPECT_EQ(v, -7);
    EXPECT_FALSE(map.Get("Key", &v));
    EXPECT_EQ(map.Count(), 1u);

    EXPECT_TRUE(map.Remove("key", &v));
    EXPECT_EQ(v, -7);
    EXPECT_FALSE(map.Remove("key"));
    EXPECT_EQ(map.Count(), 0u);
    // the freed node is reused with a fresh key copy
    EXPECT_TRUE(map.Insert("other", 3));
    // Remove put its node on the free list, and an empty list here means that the insertion took
    // it from there.
    EXPECT_EQ(map.h->freeList, nullptr);
    EXPECT_TRUE(map.Get("other", &v));
    EXPECT_EQ(v, 3);

    EXPECT_FALSE(map.Insert(nullptr, 1));
    EXPECT_FALSE(map.Get(nullptr, &v));
    EXPECT_FALSE(map.Remove(nullptr));
}
