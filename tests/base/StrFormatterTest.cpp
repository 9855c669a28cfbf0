/*
 * Runs formats through FormatTemp and Format and compares the text, or the refusal, with tables of
 * expectations. Percent directives take the arguments in order, braces pick one by index, and both
 * may name the same argument. Results of Format are released with free(), those of FormatTemp are
 * left alone. A refused format gives null, and a ReportWatch created before the call holds the
 * condition text of the soft assertion it raised.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/StrFormatter.h"
#include "ReportWatch.h"

TEST(StrFormatter, Formats) {
    struct Case {
        const char* fmt;
        // An argument left as {} is a default Arg and counts as absent, so one call with three
        // arguments serves the shorter rows too.
        fmt::Arg a1, a2, a3;
        const char* want;
    } cases[] = {
        {"%d", 5, {}, {}, "5"},
        {"%s%s%02d", "ab", "cd", 7, "abcd07"},
        {"% 3d|", 7, {}, {}, "  7|"},
        {"{1} {0}", "a", "b", {}, "b a"},
        {"%d%%", 50, {}, {}, "50%"},
        {"%f", 0.5f, {}, {}, "0.5"},
        {"%f", 1234.5, {}, {}, "1234.5"},
        {"%c-%v-%v", 'x', 3, "s", "x-3-s"},
        {"%s!", L"wide \x20AC", {}, {}, "wide \xE2\x82\xAC!"},
        {"\\{%d}", 1, {}, {}, "{1}"},
        {"a\\b%d", 1, {}, {}, "a\\b1"},
        {"%s and {0}", "x", {}, {}, "x and x"},
    };
    for (const Case& c : cases) {
        char* res = fmt::FormatTemp(c.fmt, c.a1, c.a2, c.a3);
        EXPECT_STREQ(res, c.want) << c.fmt;
        char* heap = fmt::Format(c.fmt, c.a1, c.a2, c.a3);
        EXPECT_STREQ(heap, c.want) << c.fmt;
        free(heap);
    }
}

TEST(StrFormatter, NoArguments) {
    const char* text = "100% {0} sure";
    // Without real arguments the text is not parsed: the percent sign and braces survive, and the
    // very same pointer comes back. Format must still copy, because its caller frees the result.
    EXPECT_EQ(fmt::FormatTemp(text, fmt::Arg(), fmt::Arg()), text);
    char* copy = fmt::Format(text);
    EXPECT_STREQ(copy, text);
    EXPECT_NE(copy, text);
    free(copy);
    EXPECT_EQ(fmt::Format(nullptr, 1), nullptr);
}

TEST(StrFormatter, WrongFormatsAndArguments) {
    struct Case {
        const char* fmt;
        fmt::Arg a1, a2;
        const char* report; // the last soft assertion
    } cases[] = {
        {"%d", "text", {}, "!isOk"},        // type mismatch
        {"%s", 5, {}, "!isOk"},
        {"%c", 5, {}, "!isOk"},
        {"%f", 5, {}, "!isOk"},
        {"{1}", "a", "b", "!isOk"},          // argument 0 never used
        {"100%%", 1, {}, "!isOk"},           // no directive uses the argument
        {"%d %d", 1, {}, "argNo >= nArgs"},
        {"{0}{3}", 1, {}, "!isOk"},
        {"%q", 1, {}, "!isOk"},              // unknown directive
        {"{x}", 1, {}, "!str::IsDigit(*s)"}, // non-digit in braces
        {"{0", 1, {}, nullptr},              // never closed
        {"abc %", 1, {}, nullptr},           // no directive char
    };
    for (const Case& c : cases) {
        ReportWatch reports;
        EXPECT_EQ(fmt::FormatTemp(c.fmt, c.a1, c.a2), nullptr) << c.fmt;
        // Rows with a null report check the null result alone.
        if (c.report) {
            EXPECT_EQ(reports.Last(), c.report) << c.fmt;
        }
    }
}

TEST(StrFormatter, BadWidthIsReportedAndIgnored) {
    ReportWatch reports;
    EXPECT_STREQ(fmt::FormatTemp("%.2d", 1), "1");
    EXPECT_EQ(reports.Last(), "n > 1");
    EXPECT_EQ(reports.Count(), 2); // '.' is no width digit, and two chars follow the flag
}

TEST(StrFormatter, InstructionLimit) {
    // 16 directives and 16 literal runs fit; one more run does not
    std::string fits, tooMany;
    // Each round adds one literal run and one directive, so 16 rounds make 32 instructions and the
    // extra "-" below would be the 33rd.
    for (int i = 0; i < 16; i++) {
        fits += "-%v";
    }
    tooMany = fits + "-";
    const fmt::Arg* args[16];
    fmt::Arg a('x');
    for (auto& p : args) {
        p = &a;
    }
    char* res = fmt::FormatTemp(fits.c_str(), args, 16);
    EXPECT_EQ(std::string(res), "-x-x-x-x-x-x-x-x-x-x-x-x-x-x-x-x");
    ReportWatch reports;
    EXPECT_EQ(fmt::FormatTemp(tooMany.c_str(), args, 16), nullptr);
    EXPECT_EQ(reports.Last(), "fmt.nInst >= dimof(fmt.instructions)");
}
