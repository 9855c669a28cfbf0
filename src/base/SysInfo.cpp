/*
 * Answers questions about the machine and the process: Windows version, error texts, elapsed
 * times, the user's measurement system and CPU features. Two parts keep the system query apart
 * from its interpretation: the version name is chosen from a filled version record, and the CPU
 * feature set is computed from raw register values, so both choices depend only on their
 * arguments. Small constant tables drive those choices, and the order of the CPU label table
 * matters. The texts from functions ending in Temp come from the temp allocator and are not freed
 * by callers, while CPU names are string literals.
 */
#include "base/SysInfo.h"

#include <wininet.h>

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

#include "base/Log.h"
#include "base/TempAllocator.h"
#include "base/LazyDlls.h"

// the response text of an extended internet error, zero included
constexpr DWORD kInternetResponseBufSize = 4096;

bool GetOsVersion(OSVERSIONINFOEXW* ver) {
    // The size must be set after the zeroing and before the call: GetVersionExW uses it to tell
    // this extended record from the shorter one.
    ZeroMemory(ver, sizeof(*ver));
    ver->dwOSVersionInfoSize = sizeof(*ver);
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)
#endif
    return GetVersionExW((OSVERSIONINFOW*)ver) != FALSE;
}

struct OsName {
    DWORD major;
    DWORD minor;
    const char* name;
};

static const OsName kOsNames[] = {
    {5, 0, "2000"}, {5, 1, "XP"}, {5, 2, "Server 2003"}, {6, 0, "Vista"},
    {6, 1, "7"},    {6, 2, "8"},  {6, 3, "8.1"},
};

char* OsNameTemp(const OSVERSIONINFOEXW& ver) {
    if (ver.dwPlatformId != VER_PLATFORM_WIN32_NT) {
        return str::Dup(GetTempAllocator(), "9x");
    }
    // Both numbers must match exactly, so 6.1 gives "7", while 6.4 has no row and ends up as "NT
    // 6.4" below.
    for (const OsName& os : kOsNames) {
        if (ver.dwMajorVersion == os.major && ver.dwMinorVersion == os.minor) {
            return str::Dup(GetTempAllocator(), os.name);
        }
    }
    // Major version 10 is told apart by build instead of minor version: build 19045 gives
    // "10.19045".
    if (ver.dwMajorVersion == 10) {
        return str::FormatTemp("10.%d", (int)ver.dwBuildNumber);
    }
    return str::FormatTemp("NT %u.%u", (unsigned)ver.dwMajorVersion, (unsigned)ver.dwMinorVersion);
}

char* GetWindowsVersionTemp() {
    OSVERSIONINFOEXW ver;
    if (!GetOsVersion(&ver)) {
        return str::Dup(GetTempAllocator(), "uknown");
    }
    return OsNameTemp(ver);
}

bool IsProcess64() {
    return true;
}

bool IsOs64() {
    return true;
}

bool IsProcessAndOsArchSame() {
    return true;
}

bool IsProcess32() {
    return false;
}

bool IsRunningInWow64() {
    return false;
}

bool IsArmBuild() {
    return false;
}

static char* InternetResponseTextTemp() {
    char buf[kInternetResponseBufSize] = {};
    DWORD err = 0;
    // One less than the zeroed buffer, so a terminating zero remains even if the call fills all
    // the space it is offered.
    DWORD cch = kInternetResponseBufSize - 1;
    lazydll::InternetGetLastResponseInfoA(&err, buf, &cch);
    return str::Dup(GetTempAllocator(), buf);
}

// Zero means the calling thread's last error, so call it before any other API call can overwrite
// that value. With no error or no system message the result is an empty text, not null, which lets
// LogLastError trim it in place.
char* GetLastErrorStrTemp(DWORD err) {
    if (err == 0) {
        err = GetLastError();
    }
    if (err == 0) {
        return str::Dup(GetTempAllocator(), "");
    }
    if (err == ERROR_INTERNET_EXTENDED_ERROR) {
        return InternetResponseTextTemp();
    }
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores a pointer here, hence the cast of
    // its address. That memory belongs to LocalFree, so the text is copied before it is released.
    // Inserts are ignored because no arguments are passed for them.
    char* msgBuf = nullptr;
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    FormatMessageA(flags, nullptr, err, LANG_USER_DEFAULT, (LPSTR)&msgBuf, 0, nullptr);
    if (!msgBuf) {
        return str::Dup(GetTempAllocator(), "");
    }
    char* res = str::Dup(GetTempAllocator(), msgBuf);
    LocalFree(msgBuf);
    return res;
}

void LogLastError(DWORD err) {
    char* msg = GetLastErrorStrTemp(err);
    str::TrimWhitespaceInPlace(msg);
    logf("LogLastError: 0x%x (%d) '%s'\n", (unsigned)err, (int)err, msg);
}

void DbgOutLastError(DWORD err) {
    OutputDebugStringA(GetLastErrorStrTemp(err));
}

static i64 FileTimeToI64(const FILETIME& ft) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296.
    return (i64)(((u64)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
}

// FILETIME ticks are 100 ns
constexpr i64 kFileTimeTicksPerSec = 10 * 1000 * 1000;
// A double, so that fractions of a millisecond survive the division: 15000 ticks are 1.5 ms.
constexpr double kFileTimeTicksPerMs = 10 * 1000;

// Positive when a is the later time. Integer division drops the fraction toward zero, so 19999999
// ticks count as 1 second.
i64 FileTimeDiffInSecs(const FILETIME& a, const FILETIME& b) {
    return (FileTimeToI64(a) - FileTimeToI64(b)) / kFileTimeTicksPerSec;
}

// Wall-clock time since the process was created, not CPU time, so adjusting the system clock
// shifts it. A failed query gives 0.
double GetProcessRunningTimeMs() {
    HANDLE proc = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
    if (!proc) {
        return 0;
    }
    FILETIME created{}, exited{}, kernel{}, user{};
    BOOL ok = GetProcessTimes(proc, &created, &exited, &kernel, &user);
    CloseHandle(proc);
    if (!ok) {
        return 0;
    }
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (double)(FileTimeToI64(now) - FileTimeToI64(created)) / kFileTimeTicksPerMs;
}

static double PerformanceFrequency() {
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    return (double)freq.QuadPart;
}

// Takes performance counter values, earlier one first, the reverse of FileTimeDiffInSecs. At
// 10000000 counts per second, a difference of 25000000 gives 2.5.
double TimeStampDiffSecs(i64 start, i64 end) {
    return (double)(end - start) / PerformanceFrequency();
}

double TimeStampDiffMs(i64 stored, i64 later) {
    return (double)(later - stored) / PerformanceFrequency() * 1000;
}

bool IsMeasurementUS() {
    // Room for one digit and its terminating zero.
    WCHAR unit[2] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, unit, dimof(unit));
    // "0" is metric, "1" U.S.
    return unit[0] != L'0';
}

// One CPUID bit and the feature it grants. Rows may share a feature, and any one of their bits is
// then enough to set it.
struct CpuFeatureBit {
    int leaf; // 1 or 7
    int reg;  // 'c' ECX, 'd' EDX, 'b' EBX
    int bit;
    int feature;
};

static const CpuFeatureBit kCpuFeatureBits[] = {
    {1, 'd', 23, kCpuMMX},   {1, 'd', 25, kCpuSSE},   {1, 'd', 26, kCpuSSE},   {1, 'c', 0, kCpuSSE3},
    {1, 'c', 9, kCpuSSE3},   {1, 'c', 19, kCpuSSE41}, {1, 'c', 20, kCpuSSE42}, {1, 'c', 28, kCpuAVX},
    {7, 'b', 5, kCpuAVX2},
};

int CpuFeaturesFromCpuid(int maxLeaf, u32 leaf1Ecx, u32 leaf1Edx, u32 leaf7Ebx) {
    if (maxLeaf <= 0) {
        return 0;
    }
    int res = 0;
    for (const CpuFeatureBit& fb : kCpuFeatureBits) {
        if (fb.leaf == 7 && maxLeaf < 7) {
            continue;
        }
        // Every register other than 'c' and 'd' is read from leaf 7, so a 'b' row is only valid
        // with leaf 7.
        u32 reg = fb.reg == 'c' ? leaf1Ecx : fb.reg == 'd' ? leaf1Edx : leaf7Ebx;
        if (reg & (1u << fb.bit)) {
            res |= fb.feature;
        }
    }
    return res;
}

// regs: EAX, EBX, ECX, EDX
static void CpuId(u32 leaf, u32 subLeaf, u32 regs[4]) {
#if defined(_MSC_VER)
    __cpuidex((int*)regs, (int)leaf, (int)subLeaf);
#else
    __cpuid_count(leaf, subLeaf, regs[0], regs[1], regs[2], regs[3]);
#endif
}

int GetCpuFeatures() {
    u32 regs[4] = {};
    CpuId(0, 0, regs);
    // Leaf 0 returns the highest supported basic leaf in EAX. Leaf 7 is queried only if it is
    // within that range, otherwise its registers stay zero.
    int maxLeaf = (int)regs[0];
    if (maxLeaf <= 0) {
        return 0;
    }
    u32 leaf1[4] = {};
    CpuId(1, 0, leaf1);
    u32 leaf7[4] = {};
    if (maxLeaf >= 7) {
        CpuId(7, 0, leaf7);
    }
    return CpuFeaturesFromCpuid(maxLeaf, leaf1[2], leaf1[3], leaf7[1]);
}

struct CpuFeatureLabel {
    int feature;
    const char* name;
};

// best first
static const CpuFeatureLabel kCpuFeatureNames[] = {
    {kCpuAVX2, "avx2"}, {kCpuAVX, "avx"}, {kCpuSSE42, "sse42"}, {kCpuSSE41, "sse41"}, {kCpuSSE3, "sse3"}, {kCpuSSE, "sse2"},
};

// The first matching row wins, so a set with both kCpuSSE3 and kCpuAVX is named "avx". A set that
// matches no row gives "none".
const char* CpuFeatureName(int features) {
    for (const CpuFeatureLabel& fn : kCpuFeatureNames) {
        if (features & fn.feature) {
            return fn.name;
        }
    }
    return "none";
}

const char* GetBestCpuFeatureName() {
    return CpuFeatureName(GetCpuFeatures());
}
