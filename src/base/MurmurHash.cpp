/*
 * Hashes bytes four at a time, then the one to three left over, and finally mixes the bits of the
 * result. The string variants first fold their text into a temporary array of one byte per unit,
 * then hash that with the default seed. Changing the folding or the seed changes the hashes of
 * strings.
 */
#include "base/MurmurHash.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"

#include <type_traits>

// the algorithm's published multiplier and shift
constexpr u32 kMurmurMultiplier = 0x5bd1e995;
constexpr int kMurmurShift = 24;

u32 MurmurHash2(const void* data, size_t len, u32 seed) {
    const u8* p = (const u8*)data;
    u32 h = seed ^ (u32)len;
    while (len >= 4) {
        // little-endian read whatever the alignment
        u32 k = (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
        k *= kMurmurMultiplier;
        k ^= k >> kMurmurShift;
        k *= kMurmurMultiplier;
        h *= kMurmurMultiplier;
        h ^= k;
        p += 4;
        len -= 4;
    }
    // Leftover bytes fall through from the highest to the lowest, so three of them are combined
    // before the single multiply; with none left, h is not multiplied here.
    switch (len) {
        case 3:
            h ^= (u32)p[2] << 16;
            [[fallthrough]];
        case 2:
            h ^= (u32)p[1] << 8;
            [[fallthrough]];
        case 1:
            h ^= (u32)p[0];
            h *= kMurmurMultiplier;
    }
    h ^= h >> 13;
    h *= kMurmurMultiplier;
    h ^= h >> 15;
    return h;
}

u32 MurmurHash2(const void* data, size_t len) {
    return MurmurHash2(data, len, kMurmurHashSeed);
}

// A-Z lower-cased; UTF-16 units of 128 and above all become the byte 128
template <typename T>
static char FoldForHash(T c) {
    // Goes through the unsigned type first: a negative char such as 0xE9 would otherwise be
    // sign-extended to 0xFFFFFFE9.
    u32 v = (u32)(std::make_unsigned_t<T>)c;
    if (v >= 'A' && v <= 'Z') {
        return (char)(v + ('a' - 'A'));
    }
    // Applies to wide units only; bytes of 128 and above in a char string keep their value.
    if (sizeof(T) > 1 && v >= 128) {
        return (char)128;
    }
    return (char)v;
}

// hashes a temporary byte copy of s, folded
template <typename T>
static u32 HashFolded(const T* s) {
    size_t len = str::Len(s);
    char* bytes = (char*)Allocator::Alloc(GetTempAllocator(), len + 1);
    if (!bytes) {
        return MurmurHash2("", 0);
    }
    for (size_t i = 0; i < len; i++) {
        bytes[i] = FoldForHash(s[i]);
    }
    return MurmurHash2(bytes, len);
}

u32 MurmurHashStrI(const char* s) {
    return HashFolded(s);
}

u32 MurmurHashWStrI(const WCHAR* s) {
    return HashFolded(s);
}
