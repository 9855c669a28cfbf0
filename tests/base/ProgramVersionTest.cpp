/*
 * Checks how dotted version strings are compared, read one component at a time and validated.
 * Comparison tolerates missing or malformed components, whereas validation is strict.
 */
#include <gtest/gtest.h>

#include "base/ProgramVersion.h"

// Components compare as numbers, so 3.10 is above 3.9, and missing ones count as zero. 4000000000
// does not fit a signed int, so a signed subtraction could give the wrong sign.
TEST(ProgramVersion, Compare) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"3.10", "3.9", 1},  {"3.1", "3.1.0", 0}, {"1.2", "1.2.0.0", 0}, {"2", "10", -1},
        {"1.0.1", "1", 1},   {"", "0", 0},        {"4000000000", "1", 1}, {"1", "4000000000", -1},
        {nullptr, "1", -1},  {"1.x", "1", 0},
    };
    for (const Case& c : cases) {
        int res = CompareProgramVersion(c.a, c.b);
        int sign = (res > 0) - (res < 0);
        EXPECT_EQ(sign, c.sign) << (c.a ? c.a : "null") << " vs " << c.b;
    }
    EXPECT_EQ(CompareProgramVersion("3.10", "3.9"), 1);
}

TEST(ProgramVersion, NextComponentMovesTheCursor) {
    const char* s = "12.5";
    const char* cursor = s;
    EXPECT_EQ(ProgramVersion::NextComponent(&cursor), 12u);
    // The cursor moves past the digits and the dot: two digits plus one dot make 3.
    EXPECT_EQ(cursor, s + 3);
    EXPECT_EQ(ProgramVersion::NextComponent(&cursor), 5u);
    EXPECT_EQ(*cursor, 0);
    const char* bad = "x.1";
    cursor = bad;
    EXPECT_EQ(ProgramVersion::NextComponent(&cursor), 0u);
    // A component that is not a number reads as 0 and is skipped up to and including its dot.
    EXPECT_EQ(cursor, bad + 3);
}

// One line end, \n or \r\n, may follow the last digit. A space, a lone \r or a second newline
// makes the string invalid.
TEST(ProgramVersion, Validity) {
    struct Case {
        const char* s;
        bool valid;
    } cases[] = {
        {"3.1", true},    {"3", true},      {"3.1.22\n", true}, {"3.1\r\n", true},
        {"3..1", false},  {".3", false},    {"3.1 ", false},    {"3.", false},
        {"3.1\n\n", false}, {"3.1\r", false}, {"", false},      {nullptr, false}, {"v3", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidProgramVersion(c.s), c.valid) << (c.s ? c.s : "null");
    }
}
