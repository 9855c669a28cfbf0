// Random damage to a valid input (fixed seed), for tests that feed parsers
// garbage and expect a clean failure or a sound result. The tests are named
// "SurvivesDamaged..." and run a second time with Wine's heap checking on
// (see tests/CMakeLists.txt).
#pragma once

#include <windows.h>

#include <random>
#include <string>
#include <vector>

// one of: bytes overwritten, a cut, bytes inserted, a piece repeated
inline std::string MutateInput(const std::string& input, std::mt19937& rng) {
    std::string s = input;
    if (s.empty()) {
        return std::string(1, (char)rng());
    }
    auto pos = [&]() { return (size_t)(rng() % s.size()); };
    switch (rng() % 4) {
        case 0:
            for (int n = 1 + (int)(rng() % 8); n > 0; n--) {
                s[pos()] = (char)rng();
            }
            break;
        case 1:
            s.resize(pos());
            break;
        case 2:
            s.insert(pos(), std::string(1 + rng() % 4, (char)rng()));
            break;
        default: {
            size_t at = pos();
            s.insert(at, s.substr(at, 1 + rng() % 64));
            break;
        }
    }
    return s;
}

inline unsigned Le32(const std::string& b, size_t at) {
    return (unsigned)(unsigned char)b[at] | (unsigned)(unsigned char)b[at + 1] << 8 | (unsigned)(unsigned char)b[at + 2] << 16 | (unsigned)(unsigned char)b[at + 3] << 24;
}

inline void PutLe32(std::string* b, size_t at, unsigned v) {
    for (int i = 0; i < 4; i++) {
        (*b)[at + i] = (char)(v >> (8 * i));
    }
}

// A little-endian TIFF whose last page points back at page loopTo (from 0)
// instead of ending the chain: a directory walk that trusts the offsets
// never ends.
inline std::string LoopingTiff(const std::string& tiff, int loopTo) {
    std::vector<size_t> ifds;
    for (unsigned off = Le32(tiff, 4); off != 0 && ifds.size() < 64; ) {
        ifds.push_back(off);
        unsigned count = (unsigned char)tiff[off] | (unsigned char)tiff[off + 1] << 8;
        off = Le32(tiff, off + 2 + count * 12);
    }
    std::string res = tiff;
    size_t last = ifds.back();
    unsigned count = (unsigned char)tiff[last] | (unsigned char)tiff[last + 1] << 8;
    PutLe32(&res, last + 2 + count * 12, (unsigned)ifds[(size_t)loopTo]);
    return res;
}

// the number of mutations each fuzzed fixture gets
constexpr int kMutationsPerFixture = 400;
constexpr unsigned kMutationSeed = 20240611;

// True when every heap of the process is sound. With WINEDEBUG=warn+heap Wine
// puts a check pattern after every block and into freed blocks; this walk
// finds a pattern that was overwritten (a write past a live block's end, or
// into a freed one).
inline bool ProcessHeapsValid() {
    HANDLE heaps[64];
    DWORD n = GetProcessHeaps(64, heaps);
    for (DWORD i = 0; i < n && i < 64; i++) {
        if (!HeapValidate(heaps[i], 0, nullptr)) {
            return false;
        }
    }
    return true;
}
