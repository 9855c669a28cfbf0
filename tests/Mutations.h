// Random damage to a valid input (fixed seed), for tests that feed parsers
// garbage and expect them to end without crashing.
#pragma once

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
