/*
 * Writes a shortcut and resolves it again, then loads a copied helper DLL and drives its
 * registration calls. What the DLL was asked to do comes back through an environment variable of
 * this process. ServerCall reads and clears it, so each check has to read it right after the call
 * it is about.
 */
#include <gtest/gtest.h>

#include "HelperPrograms.h"
#include "TempFolder.h"
#include "base/File.h"
#include "base/ServerDll.h"
#include "base/ShellLink.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"

TEST(ShellLink, RoundTrip) {
    TempFolder tmp;
    std::string lnk = tmp.Utf8(L"viewer.lnk");
    std::string exe = ToUtf8Temp(HelperProgramPath(L"args_echo.exe").c_str());
    ASSERT_TRUE(CreateShellLink(lnk.c_str(), exe.c_str(), "--flag", "a description", 0));
    ASSERT_TRUE(file::Exists(lnk.c_str()));
    // SUCCEEDED also accepts S_FALSE, COM already being set up on this thread, and that too needs
    // the matching CoUninitialize below.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    EXPECT_TRUE(str::EqI(ResolveLnkTemp(lnk.c_str()), exe.c_str()));
    EXPECT_EQ(ResolveLnkTemp(tmp.Utf8(L"missing.lnk").c_str()), nullptr);
    CoUninitialize();
}

// Clearing the variable keeps one call's answer from passing as the next one's; the zeroed buffer
// yields "" when it is not set.
static std::string ServerCall() {
    WCHAR buf[256] = {};
    GetEnvironmentVariableW(L"TESSARY_TEST_SERVER", buf, 256);
    SetEnvironmentVariableW(L"TESSARY_TEST_SERVER", nullptr);
    return ToUtf8Temp(buf);
}

TEST(ServerDll, RegistersThroughItsExportsFromANonAsciiPath) {
    TempFolder tmp;
    // the path must reach the loader as UTF-16: its UTF-8 bytes would be misread
    std::wstring dir = tmp.dir + L"\\s\u00e9rv\u00e9r";
    bool nonAscii = CreateDirectoryW(dir.c_str(), nullptr);
    if (!nonAscii) {
        // Wine maps names to the host's locale; without a UTF-8 one it refuses
        dir = tmp.dir + L"\\server";
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    }
    std::wstring dll = dir + L"\\reg_server.dll";
    ASSERT_TRUE(CopyFileW(HelperProgramPath(L"reg_server.dll").c_str(), dll.c_str(), FALSE));
    std::string path = ToUtf8Temp(dll.c_str());

    EXPECT_TRUE(RegisterServerDLL(path.c_str()));
    EXPECT_EQ(ServerCall(), "registered");
    EXPECT_TRUE(RegisterServerDLL(path.c_str(), "user"));
    EXPECT_EQ(ServerCall(), "user");
    EXPECT_TRUE(UnRegisterServerDLL(path.c_str()));
    EXPECT_EQ(ServerCall(), "unregistered");

    std::string missing = tmp.Utf8(L"missing.dll");
    EXPECT_TRUE(UnRegisterServerDLL(missing.c_str())); // nothing to unregister
    EXPECT_FALSE(RegisterServerDLL(missing.c_str()));
    EXPECT_EQ(ServerCall(), "");
    // The skip comes last, so the checks above have already run and their failures still count.
    if (!nonAscii) {
        GTEST_SKIP() << "checked on an ASCII path only: this Wine cannot create non-ASCII file names "
                        "(no UTF-8 host locale)";
    }
}
