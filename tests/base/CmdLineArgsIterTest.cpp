/*
 * Checks quoting, splitting and walking of command lines. Quoting is tested by a round trip
 * through the system's own CommandLineToArgvW, so its rules decide what is right. The iterator
 * keeps a current position: NextArg and EatParam move it on, AdditionalParam only looks ahead, and
 * RewindParam steps back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CmdLineArgsIter.h"
#include "base/StrConv.h"
#include "ReportWatch.h"

#include <shellapi.h>

// what CommandLineToArgvW makes of a command line, after the program name
static std::vector<std::string> SplitBySystem(const std::string& cmdLine) {
    std::vector<std::string> res;
    int n = 0;
    WCHAR** argv = CommandLineToArgvW(ToWStrTemp(cmdLine.c_str()), &n);
    // Starts at 1 to leave out the program name, and yields an empty list when the system call
    // returned null.
    for (int i = 1; argv && i < n; i++) {
        res.push_back(ToUtf8Temp(argv[i]));
    }
    // The array and its strings are one block, so a single call frees them all.
    LocalFree(argv);
    return res;
}

TEST(CmdLine, QuotedArgsRoundTripThroughCommandLineToArgvW) {
    const std::vector<std::string> args = {
        "plain",
        "-page",
        "C:\\My Documents\\",           // a trailing backslash must not eat the closing quote
        "C:\\dir\\",                     // needs no quotes at all
        "say \"hi\"",                    // inner quotes
        "back\\\"slash",                 // a backslash before a quote
        "two\\\\ slashes\\\\",           // backslashes before the closing quote
        "tab\there",
        "",                              // an empty argument stays an argument
        "\"",
        "a\\\\b c",                      // backslashes not before a quote stay as they are
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",  // UTF-8
    };
    std::string cmdLine = "prog.exe";
    for (const std::string& arg : args) {
        const char* quoted = QuoteCmdLineArg(arg.c_str());
        cmdLine += " ";
        cmdLine += quoted;
        // An argument that needs no quoting comes back as the same pointer, which still belongs to
        // the string; only a different pointer was allocated and has to be freed.
        if (quoted != arg.c_str()) {
            free((void*)quoted);
        }
    }
    EXPECT_EQ(SplitBySystem(cmdLine), args) << cmdLine;
}

TEST(CmdLine, QuoteLeavesSimpleAndQuotedArgsAlone) {
    const char* simple = "-print-to-default";
    EXPECT_EQ(QuoteCmdLineArg(simple), simple);
    const char* quoted = "\"C:\\a b.pdf\"";
    // Text already in quotes comes back as the same pointer, so it isn't quoted twice.
    EXPECT_EQ(QuoteCmdLineArg(quoted), quoted);
    EXPECT_EQ(QuoteCmdLineArg(nullptr), nullptr);
    const char* withBlank = QuoteCmdLineArg("C:\\a b.pdf");
    EXPECT_STREQ(withBlank, "\"C:\\a b.pdf\"");
    free((void*)withBlank);
}

TEST(CmdLine, ParseDropsEmptyArgs) {
    StrVec args;
    ParseCmdLineUtf8("prog.exe \"\" one \"two three\"", args);
    // Four arguments go in and three remain, so "two three" moves up to index 2.
    // CommandLineToArgvW would keep the empty one.
    ASSERT_EQ(args.Size(), 3);
    EXPECT_STREQ(args.At(0), "prog.exe");
    EXPECT_STREQ(args.At(2), "two three");
    EXPECT_TRUE(IsArgName("-page"));
    EXPECT_TRUE(IsArgName("/page"));
    EXPECT_FALSE(IsArgName("page"));
    EXPECT_FALSE(IsArgName(nullptr));
}

TEST(CmdLine, Iterator) {
    CmdLineArgsIter it(L"prog.exe -page 3 file.pdf -fwdsearch a.tex -7");
    EXPECT_EQ(it.nArgs, 7);
    EXPECT_STREQ(it.ParamsTemp(), "-page 3 file.pdf -fwdsearch a.tex -7");
    EXPECT_STREQ(it.NextArg(), "-page");
    // Looks two arguments past -page without moving, so EatParam below still gets "3".
    EXPECT_STREQ(it.AdditionalParam(2), "file.pdf");
    EXPECT_STREQ(it.EatParam(), "3");
    // EatParam moves past the value but leaves currArg at the option it belongs to.
    EXPECT_STREQ(it.currArg, "-page");
    EXPECT_STREQ(it.NextArg(), "file.pdf");
    EXPECT_STREQ(it.NextArg(), "-fwdsearch");
    // the second one exists but is an argument name
    EXPECT_EQ(it.AdditionalParam(2), nullptr);
    EXPECT_STREQ(it.AdditionalParam(1), "a.tex");
    EXPECT_EQ(it.AdditionalParam(3), nullptr);
    // Steps back by one, so the next call gives -fwdsearch a second time.
    it.RewindParam();
    EXPECT_STREQ(it.NextArg(), "-fwdsearch");
    EXPECT_STREQ(it.EatParam(), "a.tex");
    EXPECT_STREQ(it.NextArg(), "-7");
    EXPECT_EQ(it.NextArg(), nullptr);
    EXPECT_EQ(it.EatParam(), nullptr);
    EXPECT_STREQ(it.At(0), "prog.exe");
    EXPECT_EQ(it.At(7), nullptr);
    EXPECT_EQ(it.At(-1), nullptr);

    ReportWatch reports;
    // Counting starts at 1 for the first parameter; 0 is reported as a caller's mistake.
    EXPECT_EQ(it.AdditionalParam(0), nullptr);
    EXPECT_EQ(reports.Last(), "n < 1");
    CmdLineArgsIter start(L"prog.exe");
    start.RewindParam();
    EXPECT_EQ(reports.Last(), "curr < 1");
    EXPECT_EQ(start.ParamsTemp(), nullptr);
    CmdLineArgsIter one(L"prog.exe \"only one\"");
    EXPECT_STREQ(one.ParamsTemp(), "only one");
}
