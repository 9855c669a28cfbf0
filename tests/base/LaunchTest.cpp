/*
 * Starts programs and checks what reaches them: a helper is launched with awkward arguments, and
 * the file it writes and its exit code are compared with what was passed. The command lines for
 * Explorer and for a program without arguments are compared as text, with nothing started. The
 * rest covers launches that must fail and the handle helpers, which must leave a null handle
 * behind whether or not there was something to close.
 */
#include <gtest/gtest.h>

#include <string>

#include "HelperPrograms.h"
#include "TempFolder.h"
#include "base/Launch.h"
#include "base/Process.h"
#include "base/StrConv.h"

// Reads until a read fails or returns no bytes, which marks the end; a file that can't be opened
// gives an empty string.
static std::string ReadWholeFile(const std::wstring& path) {
    std::string res;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buf[4096];
    DWORD n = 0;
    while (f != INVALID_HANDLE_VALUE && ReadFile(f, buf, sizeof(buf), &n, nullptr) && n > 0) {
        res.append(buf, n);
    }
    CloseHandle(f);
    return res;
}

TEST(Launch, ChildGetsEachArgumentBackAndItsExitCode) {
    TempFolder tmp;
    std::string out = tmp.Utf8(L"args.txt");
    // each needs the standard escaping to survive the child's own splitting
    const char* tricky[] = {"plain", "with space", "quote\"inside", "trail\\", "", "sp ace\\", "\xC3\xA9t\xC3\xA9"};
    StrVec args;
    // The output path goes first and is left out of expected, as the helper writes back just the
    // arguments after it.
    args.Append(out.c_str());
    std::string expected;
    for (const char* a : tricky) {
        args.Append(a);
        expected += std::string(a) + "\n";
    }
    std::string exe = ToUtf8Temp(HelperProgramPath(L"args_echo.exe").c_str());
    HANDLE h = LaunchExeGetProcess(exe.c_str(), args);
    ASSERT_TRUE(IsValidHandle(h));
    // Waiting comes first: before the child ends, its exit code isn't final and its file may be
    // incomplete.
    ASSERT_EQ(WaitForSingleObject(h, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(h, &exitCode);
    CloseHandle(h);
    // Seven tricky arguments make 47; the output path isn't counted.
    EXPECT_EQ(exitCode, 40u + (DWORD)dimof(tricky));
    EXPECT_EQ(ReadWholeFile(tmp.dir + L"\\args.txt"), expected);

    DeleteFileW((tmp.dir + L"\\args.txt").c_str());
    EXPECT_TRUE(LaunchExe(exe.c_str(), args));
    EXPECT_FALSE(LaunchExe((exe + ".missing").c_str(), args));
}

// Explorer is handed the item without a final separator, so that no
// backslash escapes the quote after it; a drive's root keeps its own.
TEST(Launch, ExplorerGetsTheWholeItemPath) {
    const struct {
        const char* path;
        const char* cmdLine;
    } cases[] = {
        {"C:\\windows\\", "\"e.exe\" /select,\"C:\\windows\""},
        {"C:\\dir//", "\"e.exe\" /select,\"C:\\dir\""},
        {"C:\\a\\b.pdf", "\"e.exe\" /select,\"C:\\a\\b.pdf\""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(ExplorerSelectCmdLineTemp("e.exe", c.path), c.cmdLine) << c.path;
    }
    // Without its separator, "C:" would mean the drive's current folder.
    EXPECT_STREQ(ExplorerItemPathTemp("C:\\"), "C:\\");
}

TEST(Launch, Failures) {
    EXPECT_FALSE(LaunchFile(nullptr));
    EXPECT_FALSE(LaunchFile(""));
    EXPECT_EQ(LaunchProcess("Z:\\no\\such\\program.exe"), nullptr);
    StrVec none;
    EXPECT_STREQ(BuildCmdLineTemp("C:\\a b\\x.exe", none), "\"C:\\a b\\x.exe\"");
}

TEST(Process, Handles) {
    HANDLE h = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(IsValidHandle(h));
    EXPECT_FALSE(IsValidHandle(nullptr));
    EXPECT_FALSE(FindCloseSafe(&h));
    EXPECT_EQ(h, nullptr);
    h = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(SafeCloseHandleAndClear(&h));
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(SafeCloseHandleAndClear(&h));
    h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A second copy of the handle value, since h is cleared by the close and couldn't show that
    // the event is gone.
    HANDLE event = h;
    EXPECT_TRUE(SafeCloseHandleAndClear(&h));
    EXPECT_EQ(h, nullptr);
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(event, &flags)) << "the handle was closed";
    EXPECT_TRUE(IsProcessRunning(GetCurrentProcessId()));
    int group = GetAccountUserGroup();
    EXPECT_TRUE(group == 0 || (group >= 544 && group <= 547)) << group;
}
