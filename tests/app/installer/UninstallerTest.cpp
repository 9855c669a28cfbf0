// The uninstaller's temporary copy and its self-delete script.
#include <gtest/gtest.h>

#include "app/installer/Installer.h"
#include "app/installer/Uninstaller.h"
#include "app/startup/Flags.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"

#include <shellapi.h>

namespace {

bool DirExists(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeFile(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, "x", 1, &n, nullptr);
    CloseHandle(h);
}

// bounds a self-delete that never ends; it takes a few seconds
constexpr DWORD kSelfDeleteTimeoutMs = 60000;

} // namespace

// The script runs in cmd, which splits, escapes and expands what it reads:
// a temporary folder whose path holds such characters must be removed as
// a whole, and nothing a split line could name (here "victim", beside it)
// may go with it.
TEST(Uninstaller, SelfDeleteRemovesOnlyItsFolderWhateverItsPathHolds) {
    EXPECT_FALSE(BuildSelfDeleteScriptTemp("Tessary-Uninstaller-1 & rd x")) << "a name cmd would split";
    const wchar_t* bases[] = {
        L"a & rd victim & b",
        L"c ^& rd victim",
        L"d %PATH% %%x (e) f",
        L"g) & (rd victim",
    };
    for (const wchar_t* name : bases) {
        SCOPED_TRACE(ToUtf8Temp(name));
        WCHAR tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        std::wstring base = std::wstring(tmp) + name;
        CreateDirectoryW(base.c_str(), nullptr);
        // empty: a split line's "rd victim" would remove it
        std::wstring victim = base + L"\\victim";
        CreateDirectoryW(victim.c_str(), nullptr);
        std::wstring dir = base + L"\\Tessary-Uninstaller-1";
        CreateDirectoryW(dir.c_str(), nullptr);
        std::wstring exe = dir + L"\\Tessary-Uninstaller.exe";
        MakeFile(exe);
        CreateDirectoryW((dir + L"\\held").c_str(), nullptr);
        MakeFile(dir + L"\\held\\Tessary.exe");

        ASSERT_TRUE(DirExists(dir));
        ASSERT_TRUE(StartSelfDelete(ToUtf8Temp(exe.c_str())));
        // the whole folder goes; nothing a split line names does
        DWORD start = GetTickCount();
        while (DirExists(dir) && GetTickCount() - start < kSelfDeleteTimeoutMs) {
            Sleep(100);
        }
        EXPECT_FALSE(DirExists(dir));
        EXPECT_TRUE(DirExists(victim));
        RemoveDirectoryW(victim.c_str());
        RemoveDirectoryW(dir.c_str());
        RemoveDirectoryW(base.c_str());
    }
}

TEST(Uninstaller, OnlyTheFreshTemporaryCopyCountsAsTheCopy) {
    struct Case {
        const char* exe;
        bool want;
    };
    const Case cases[] = {
        {"C:\\Users\\u\\Temp\\Tessary-Uninstaller-1a2b\\Tessary-Uninstaller.exe", true},
        {"C:\\Users\\u\\Temp\\Tessary-Uninstaller.exe", false},
        {"C:\\Users\\u\\Temp\\other\\Tessary-Uninstaller.exe", false},
        {"C:\\Users\\u\\Temp\\Tessary-Uninstaller-1a2b\\Tessary.exe", false},
        {"C:\\Apps\\Tessary-Uninstaller-1a2b\\Tessary-Uninstaller.exe", false},
    };
    // the temporary folder as GetTempPath gives it, with its separator, and without
    for (const char* base : {"C:\\Users\\u\\Temp\\", "C:\\Users\\u\\Temp"}) {
        for (const Case& c : cases) {
            EXPECT_EQ(IsRunningAsUninstallerCopy(c.exe, base), c.want) << c.exe << " below " << base;
        }
    }
}

TEST(Installer, RestartArgumentsSurviveTheCommandLine) {
    const char* dirs[] = {"C:\\Program Files\\Tessary", "C:\\Program Files\\Tessary\\", "C:\\a \"b\"\\",
                          "C:\\Tessary", "C:\\Tessary\\"};
    for (const char* dir : dirs) {
        Flags f;
        f.allUsers = true;
        f.withPreview = true;
        f.installDir = (char*)dir;
        char* args = RestartArgsTemp(f);
        f.installDir = nullptr;
        std::string cmd = std::string("x.exe ") + args;
        int argc = 0;
        WCHAR** argv = CommandLineToArgvW(ToWStrTemp(cmd.c_str()), &argc);
        ASSERT_EQ(argc, 6) << cmd;
        EXPECT_STREQ(ToUtf8Temp(argv[1]), "-run-install-now");
        EXPECT_STREQ(ToUtf8Temp(argv[2]), "-all-users");
        EXPECT_STREQ(ToUtf8Temp(argv[3]), "-with-preview");
        EXPECT_STREQ(ToUtf8Temp(argv[4]), "-install-dir") << cmd;
        EXPECT_STREQ(ToUtf8Temp(argv[5]), dir) << cmd;
        LocalFree(argv);
    }
}
