// Random damage to a valid input (fixed seed), for tests that feed parsers
// garbage and expect a clean failure or a sound result. The tests are named
// "SurvivesDamaged..." and run a second time with Wine's heap checking on
// (see tests/CMakeLists.txt).
#pragma once

#include <windows.h>

#include <random>
#include <string>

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
