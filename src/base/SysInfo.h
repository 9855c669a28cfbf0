// Facts about the running system: Windows version and architecture, the
// text of Windows errors, special folders, the executable's path, the
// locale's measurement system, process times and the processor's SIMD
// level. Texts are UTF-8 in the thread's temporary allocator.
#pragma once

#include "base/BaseUtil.h"

// zeroes ver, sets its size and fills it with GetVersionExW
bool GetOsVersion(OSVERSIONINFOEXW* ver);
// "XP", "7", "10.22631" (10 with the build number), "NT 6.4", "9x", ...
char* OsNameTemp(const OSVERSIONINFOEXW& ver);
// OsNameTemp of the running system, "uknown" when it cannot be read
char* GetWindowsVersionTemp();

// this is a 64-bit x64 program
bool IsProcess64();
bool IsOs64();
bool IsProcessAndOsArchSame();
bool IsProcess32();
bool IsRunningInWow64();
bool IsArmBuild();

// the system's text for err (0: the thread's last error); "" when the error
// is 0 or has no text
char* GetLastErrorStrTemp(DWORD err = 0);
// logs "LogLastError: 0x%x (%d) '%s'\n" with err as passed and the trimmed text
void LogLastError(DWORD err = 0);
// the text of err to the debugger output
void DbgOutLastError(DWORD err = 0);

// SHGetFolderPathW of a CSIDL, creating the folder when asked; null on failure
char* GetSpecialFolderTemp(int csidl, bool createIfMissing = false);
// the system temporary folder; null on failure
char* GetTempDirTemp();
char* GetExePathTemp();
void ChangeCurrDirToDocuments();
// null when the variable is not set (or set to an empty value)
char* GetEnvVariableTemp(const char* name);
// null when there is no default printer
char* GetDefaultPrinterNameTemp();

// (a - b) in whole seconds, truncated toward zero
i64 FileTimeDiffInSecs(const FILETIME& a, const FILETIME& b);
// milliseconds since the process was created; 0 when that cannot be read
double GetProcessRunningTimeMs();
// (end - start) of two TimeStampNow values, in seconds
double TimeStampDiffSecs(i64 start, i64 end);
// (later - stored) of two TimeStampNow values, in milliseconds
double TimeStampDiffMs(i64 stored, i64 later);
// the user's locale measures in inches and feet
bool IsMeasurementUS();

// CPU feature bits of GetCpuFeatures
constexpr int kCpuMMX = 2;
constexpr int kCpuSSE = 4;    // SSE or SSE2
constexpr int kCpuSSE3 = 8;   // SSE3 or SSSE3
constexpr int kCpuSSE41 = 16;
constexpr int kCpuSSE42 = 32;
constexpr int kCpuAVX = 64;
constexpr int kCpuAVX2 = 128;

// the feature bits of the registers CPUID reports: leaf 1 ECX and EDX, and
// leaf 7 (sub-leaf 0) EBX when the highest leaf is at least 7
int CpuFeaturesFromCpuid(int maxLeaf, u32 leaf1Ecx, u32 leaf1Edx, u32 leaf7Ebx);
int GetCpuFeatures();
// the best of "avx2", "avx", "sse42", "sse41", "sse3", "sse2", else "none"
const char* CpuFeatureName(int features);
const char* GetBestCpuFeatureName();
