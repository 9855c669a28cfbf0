/*
 * Gives pure functions made-up input with known answers, such as version records, file times and
 * CPUID register words, and holds functions that read the running machine to what must be true
 * there or to a value set just before. The tests touch state that outlives a call: the thread's
 * last error, the log buffer guarded by gLogCS, and the process environment.
 */
#include <gtest/gtest.h>

#include <string>

#include <shlobj.h>

#include "base/Log.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"

TEST(SysInfo, OsNames) {
    struct Case {
        DWORD platform, major, minor, build;
        const char* name;
    };
    const Case cases[] = {
        {VER_PLATFORM_WIN32_NT, 6, 4, 0, "NT 6.4"},
        {VER_PLATFORM_WIN32_NT, 10, 0, 22631, "10.22631"},
        {VER_PLATFORM_WIN32_NT, 5, 1, 2600, "XP"},
        {VER_PLATFORM_WIN32_NT, 6, 3, 9600, "8.1"},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, "9x"},
    };
    for (const Case& c : cases) {
        // The braces zero the remaining fields, wProductType among them, so the name can depend on
        // the four values of the case alone.
        OSVERSIONINFOEXW ver{};
        ver.dwPlatformId = c.platform;
        ver.dwMajorVersion = c.major;
        ver.dwMinorVersion = c.minor;
        ver.dwBuildNumber = c.build;
        EXPECT_STREQ(OsNameTemp(ver), c.name);
    }
    EXPECT_FALSE(str::IsEmpty(GetWindowsVersionTemp()));
}

TEST(SysInfo, ErrorText) {
    SetLastError(0);
    EXPECT_STREQ(GetLastErrorStrTemp(0), "");
    EXPECT_FALSE(str::IsEmpty(GetLastErrorStrTemp(ERROR_FILE_NOT_FOUND)));
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_STREQ(GetLastErrorStrTemp(), GetLastErrorStrTemp(ERROR_ACCESS_DENIED));

    // 0 means the thread's last error, and is logged as passed, with the text trimmed
    SetLastError(ERROR_FILE_NOT_FOUND);
    std::string text = GetLastErrorStrTemp(ERROR_FILE_NOT_FOUND);
    str::TrimWhitespaceInPlace(text.data());
    // The trim gets only a character pointer and cannot change the string's size; assigning from
    // c_str() cuts it at the first zero byte.
    text = text.c_str();
    LogLastError(0);
    EnterCriticalSection(&gLogCS);
    std::string logged(gLogBuf->Get(), gLogBuf->len);
    LeaveCriticalSection(&gLogCS);
    std::string expected = "LogLastError: 0x0 (0) '" + text + "'\n";
    // The subtraction below is unsigned: a log shorter than the expected line would wrap it and
    // make substr throw. Only the end is compared, as earlier lines may stand before it.
    ASSERT_GE(logged.size(), expected.size());
    EXPECT_EQ(logged.substr(logged.size() - expected.size()), expected);
    EXPECT_FALSE(text.empty());
}

TEST(SysInfo, TimesAndCpu) {
    // 1.5 s in 100 ns ticks, truncated toward zero either way
    FILETIME a{15000000, 0}, b{0, 0};
    EXPECT_EQ(FileTimeDiffInSecs(a, b), 1);
    EXPECT_EQ(FileTimeDiffInSecs(b, a), -1);
    FILETIME high{0, 1}, low{0xFFFFFFFF, 0};
    EXPECT_EQ(FileTimeDiffInSecs(high, low), 0); // one tick apart across the halves
    EXPECT_GT(GetProcessRunningTimeMs(), 0);
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    // At a frequency of 10,000,000 this is 15,000,000 ticks, or 1.5 s; the start of 100 has to
    // cancel out.
    EXPECT_DOUBLE_EQ(TimeStampDiffSecs(100, 100 + freq.QuadPart * 3 / 2), 1.5);
    EXPECT_DOUBLE_EQ(TimeStampDiffMs(100 + freq.QuadPart, 100), -1000.0);

    // The masks belong to different registers: kMmx and kSse2 to EDX of CPUID leaf 1, kSse41 and
    // kAvx to its ECX, kAvx2 to EBX of leaf 7.
    constexpr u32 kMmx = 1u << 23, kSse2 = 1u << 26, kSse41 = 1u << 19, kAvx = 1u << 28, kAvx2 = 1u << 5;
    EXPECT_STREQ(CpuFeatureName(CpuFeaturesFromCpuid(1, 0, kMmx, 0)), "none");
    EXPECT_STREQ(CpuFeatureName(CpuFeaturesFromCpuid(1, 0, kMmx | kSse2, 0)), "sse2");
    EXPECT_STREQ(CpuFeatureName(CpuFeaturesFromCpuid(1, kSse41, kSse2, 0)), "sse41");
    // leaf 7 is ignored when the processor does not report it
    EXPECT_STREQ(CpuFeatureName(CpuFeaturesFromCpuid(6, kAvx, 0, kAvx2)), "avx");
    EXPECT_STREQ(CpuFeatureName(CpuFeaturesFromCpuid(7, kAvx, 0, kAvx2)), "avx2");
    // The highest leaf is 0, so even leaf 1 does not count and the set bits yield nothing.
    EXPECT_EQ(CpuFeaturesFromCpuid(0, ~0u, ~0u, ~0u), 0);
    // every x64 processor has SSE2
    EXPECT_TRUE(GetCpuFeatures() & kCpuSSE);
}

TEST(SysInfo, FoldersAndEnvironment) {
    EXPECT_TRUE(str::EndsWithI(GetExePathTemp(), "\\base_tests.exe"));
    char* tempDir = GetTempDirTemp();
    ASSERT_NE(tempDir, nullptr);
    EXPECT_TRUE(str::EndsWith(tempDir, "\\"));
    EXPECT_NE(GetSpecialFolderTemp(CSIDL_LOCAL_APPDATA, true), nullptr);

    EXPECT_EQ(GetEnvVariableTemp("TESSARY_SURELY_UNSET_VARIABLE"), nullptr);
    // longer than the first buffer: read again at its full length
    std::string longValue(700, 'v');
    longValue += "\xC3\xA9"; // UTF-8 survives the round trip
    // 700 letters, one accented letter and the terminator take 702 units, so 800 are enough.
    WCHAR longValueW[800];
    MultiByteToWideChar(CP_UTF8, 0, longValue.c_str(), -1, longValueW, 800);
    SetEnvironmentVariableW(L"TESSARY_LONG_VARIABLE", longValueW);
    EXPECT_STREQ(GetEnvVariableTemp("TESSARY_LONG_VARIABLE"), longValue.c_str());
    SetEnvironmentVariableW(L"TESSARY_LONG_VARIABLE", L"short");
    EXPECT_STREQ(GetEnvVariableTemp("TESSARY_LONG_VARIABLE"), "short");
    // A null value deletes the variable, which would otherwise stay set for the rest of the
    // process.
    SetEnvironmentVariableW(L"TESSARY_LONG_VARIABLE", nullptr);
}

TEST(SysInfo, DefaultPrinter) {
    char* printer = GetDefaultPrinterNameTemp();
    if (!printer) {
        GTEST_SKIP() << "no default printer is set up here (Wine has none by default)";
    }
    EXPECT_FALSE(str::IsEmpty(printer));
}
