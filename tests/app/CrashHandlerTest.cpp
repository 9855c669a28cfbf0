#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "../base/ChildProcess.h"
#include "../base/SharedFileText.h"
#include "../base/HelperPrograms.h"
#include "../base/TempFolder.h"
#include "startup/TessaryRun.h"

// Each case crashes a child program that installs the crash handler, and
// reads back what it left in its folder.
namespace {

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteText(const std::wstring& path, const char* s) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, s, (DWORD)strlen(s), &n, nullptr);
    CloseHandle(h);
}

// above the child's own wait for its report (CrashChild.cpp)
constexpr DWORD kCrashChildTimeoutMs = 240000;

bool StartCrashChild(ChildProcess& child, const wchar_t* how, const std::wstring& dir, const wchar_t* extra = L"") {
    std::wstring exe = HelperProgramPath(L"crash_child.exe");
    std::wstring args = std::wstring(how) + L" \"" + dir + L"\" " + extra;
    return child.Start(exe, args);
}

// the started child's exit code (-2: it hung)
int CrashChildExitCode(ChildProcess& child) {
    DWORD code = 0;
    // a crash handler that hangs fails the case instead of the whole run
    return child.WaitForExit(kCrashChildTimeoutMs, &code) ? (int)code : -2;
}

// the child's exit code, or -1 when it could not be started (-2: it hung)
int RunCrashChild(const wchar_t* how, const std::wstring& dir, const wchar_t* extra = L"") {
    ChildProcess child;
    if (!StartCrashChild(child, how, dir, extra)) {
        return -1;
    }
    return CrashChildExitCode(child);
}

// the dump kinds as a minidump's header records them: stacks and the memory
// they point to, or that with the data segments, handles and private memory
constexpr unsigned long long kSmallDumpType = 0x50;
constexpr unsigned long long kFullDumpType = 0x255;

unsigned long long DumpType(const std::string& dump) {
    unsigned long long flags = 0;
    if (dump.size() >= 32) {
        memcpy(&flags, dump.data() + 24, sizeof(flags));
    }
    return flags;
}

const char* kSettingsWithHistory =
    "UiLanguage = de\n"
    "FileStates [\n"
    "\t[\n"
    "\t\tFilePath = C:\\private\\tax-return.pdf\n"
    "\t\tPageNo = 3\n"
    "\t]\n"
    "]\n";

// A machine-wide registry value set for the length of a case, and the old
// one put back after it.
class ScopedMachineRegValue {
  public:
    ScopedMachineRegValue(const wchar_t* key, const wchar_t* name, const wchar_t* value) : key(key), name(name) {
        hadOld = ReadMachineRegStr(key, name, &old);
        ok = RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, name, REG_SZ, value,
                             (DWORD)((wcslen(value) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~ScopedMachineRegValue() {
        if (hadOld) {
            RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, name, REG_SZ, old.c_str(),
                            (DWORD)((old.size() + 1) * sizeof(wchar_t)));
        } else {
            RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, name);
        }
    }
    static bool ReadMachineRegStr(const wchar_t* key, const wchar_t* name, std::wstring* out) {
        wchar_t buf[512] = {};
        DWORD size = sizeof(buf) - sizeof(wchar_t);
        if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) {
            return false;
        }
        *out = buf;
        return true;
    }
    bool ok = false;

  private:
    const wchar_t* key;
    const wchar_t* name;
    std::wstring old;
    bool hadOld = false;
};

const wchar_t* kBiosKeyW = L"HARDWARE\\DESCRIPTION\\System\\BIOS";

// what the report should say of the machine it runs on: the system-information
// lines in their order, each with the values this machine's registry holds
std::vector<std::string> ExpectedSystemInfoLines() {
    std::vector<std::string> lines = {"\nOS: Windows ", "\nNumber Of Processors: "};
    std::wstring cpu;
    if (ScopedMachineRegValue::ReadMachineRegStr(L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                                 L"ProcessorNameString", &cpu)) {
        lines.push_back("\nProcessor: " + std::string(ToUtf8Temp(cpu.c_str())) + "\n");
    }
    lines.push_back("\nPhysical Memory: ");
    // Wine has no WebView2 runtime
    lines.push_back("\nWebView2: no WebView2 installed\n");
    lines.push_back("\nMachine: Testbook Family Rev B\n");
    lines.push_back("\nLang: ");
    std::wstring adapter;
    if (ScopedMachineRegValue::ReadMachineRegStr(
            L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000",
            L"DriverDesc", &adapter)) {
        lines.push_back("\nGraphics driver 0\n  DriverDesc:         " + std::string(ToUtf8Temp(adapter.c_str())) +
                        "\n");
    }
    lines.push_back("\nCPU: ");
    return lines;
}

} // namespace

TEST(CrashHandler, CrashesLeaveDumpAndReport) {
    const struct {
        const wchar_t* how;
        const char* exception;
    } cases[] = {
        {L"write", "Exception: C0000005 EXCEPTION_ACCESS_VIOLATION\n"},
        // an abort is turned into an access violation on a write
        {L"abort", "Exception: C0000005 EXCEPTION_ACCESS_VIOLATION\n"},
        {L"heap", "Exception: C0000374 STATUS_HEAP_CORRUPTION\n"},
    };
    // A crash report takes a child many seconds under Wine, mostly waiting:
    // the three crash side by side, each into a folder of its own.
    // the machine's family and version, as the firmware names them
    ScopedMachineRegValue family(kBiosKeyW, L"SystemFamily", L"Testbook Family");
    ScopedMachineRegValue version(kBiosKeyW, L"SystemVersion", L"Rev B");
    ASSERT_TRUE(family.ok && version.ok);
    const std::vector<std::string> systemInfo = ExpectedSystemInfoLines();
    constexpr size_t kCases = sizeof(cases) / sizeof(cases[0]);
    TempFolder folders[kCases];
    ChildProcess children[kCases];
    bool started[kCases] = {};
    for (size_t i = 0; i < kCases; i++) {
        WriteText(folders[i].dir + L"\\settings.txt", kSettingsWithHistory);
        started[i] = StartCrashChild(children[i], cases[i].how, folders[i].dir);
    }
    for (size_t i = 0; i < kCases; i++) {
        auto& c = cases[i];
        TempFolder& tmp = folders[i];
        SCOPED_TRACE(testing::Message() << (const char*)std::string(c.how, c.how + wcslen(c.how)).c_str());
        ASSERT_TRUE(started[i]);
        ASSERT_EQ(1, CrashChildExitCode(children[i]));

        std::string dump = ReadSharedFile(tmp.dir + L"\\tessarycrash.dmp");
        ASSERT_GE(dump.size(), 32u);
        EXPECT_EQ("MDMP", dump.substr(0, 4));
        EXPECT_EQ(kSmallDumpType, DumpType(dump));

        std::string text = ReadSharedFile(tmp.dir + L"\\tessarycrash.txt");
        EXPECT_NE(std::string::npos, text.find(c.exception)) << text;
        // the header: the executable with its size text, signer, kind and version
        for (const char* line : {"Crash file: ", "\r\nExe: ", " Bytes)\r\n", "\r\nSigner: (not signed)\r\n",
                                 "\r\nExeType: static, ", "\r\nVer: 1.2 64-bit\r\n"}) {
            EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text.substr(0, 400);
        }
        for (const char* section : {"Faulting IP: ", "\nRegisters:\n", "\nCrashed thread:\n",
                                    "\n-------- Log -----------------\n", "crash child: before the crash\n",
                                    "\n----- Settings file ----------\n", "\n-------- Modules   ----------\n",
                                    "crash_child.exe", "\n-------- All Threads ----------\n"}) {
            EXPECT_NE(std::string::npos, text.find(section)) << section;
        }
        // the system-information block, line after line
        size_t at = 0;
        for (const std::string& line : systemInfo) {
            size_t found = text.find(line, at);
            EXPECT_NE(std::string::npos, found) << line << "\n" << text.substr(0, 1500);
            at = found == std::string::npos ? at : found + 1;
        }
        if (c.how[0] == L'w') {
            EXPECT_NE(std::string::npos, text.find("Fault writing address ")) << text;
        }
        // the options are there, the opened files are not
        EXPECT_NE(std::string::npos, text.find("UiLanguage = de")) << text;
        EXPECT_EQ(std::string::npos, text.find("tax-return")) << text;
    }
}

TEST(CrashHandler, WithoutNetworkPermissionOnlyTheDumpIsWritten) {
    TempFolder tmp;
    // the variable asks for the full dump even when it is empty
    SetEnvironmentVariableW(L"TESSARY_FULLDUMP", L"");
    int code = RunCrashChild(L"write", tmp.dir, L"deny-net");
    SetEnvironmentVariableW(L"TESSARY_FULLDUMP", nullptr);
    ASSERT_EQ(1, code);
    std::string dump = ReadSharedFile(tmp.dir + L"\\tessarycrash.dmp");
    EXPECT_EQ("MDMP", dump.substr(0, 4));
    EXPECT_EQ(kFullDumpType, DumpType(dump));
    EXPECT_FALSE(Exists(tmp.dir + L"\\tessarycrash.txt"));
}

namespace {

// the message box of the started child after its crash, once its title and
// text are in (null when none came)
HWND WaitForCrashBox(ChildProcess& child) {
    HWND box = nullptr;
    DWORD start = GetTickCount();
    while (!(box = FindWindowOfProcess(child.pi.dwProcessId, L"#32770")) && child.IsRunning() &&
           GetTickCount() - start < kCrashChildTimeoutMs) {
        Sleep(50);
    }
    if (!box) {
        return nullptr;
    }
    // the box exists before its title and text are set in it
    auto text = [box] {
        return FindWindowExW(box, nullptr, L"Static",
                             L"We're sorry, Tessary crashed.\n\nPress 'Cancel' to see crash report.");
    };
    while ((WindowText(box) != L"Tessary crashed" || !text()) && child.IsRunning() &&
           GetTickCount() - start < kCrashChildTimeoutMs) {
        Sleep(50);
    }
    EXPECT_EQ(WindowText(box), L"Tessary crashed");
    EXPECT_NE(text(), nullptr);
    return box;
}

// the lines the child wrote of its message box and what it opened after it
std::vector<std::string> AfterCrashLines(const std::wstring& dir) {
    std::vector<std::string> lines;
    std::string all = ReadSharedFile(dir + L"\\after-crash.txt");
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        lines.push_back(all.substr(pos, nl - pos));
        pos = nl == std::string::npos ? all.size() : nl + 1;
    }
    return lines;
}

std::string BoxFlagsLine(UINT flags) {
    char buf[32];
    snprintf(buf, sizeof(buf), "box %08x", flags);
    return buf;
}

constexpr UINT kCrashBoxFlags = MB_ICONERROR | MB_OKCANCEL | MB_SETFOREGROUND | MB_TOPMOST;

// A child crashed with the message shown (option), whose box is answered
// with button once it shows: what the child wrote of the box and of what it
// opened after it, and that it ended as a crash.
std::vector<std::string> AnswerCrashBox(const wchar_t* option, WPARAM button, const std::wstring& dir) {
    ChildProcess child;
    EXPECT_TRUE(StartCrashChild(child, L"write", dir, option));
    HWND box = WaitForCrashBox(child);
    EXPECT_NE(box, nullptr) << "no message came up";
    // the report is written before the user is asked
    EXPECT_TRUE(Exists(dir + L"\\tessarycrash.txt"));
    PostMessageW(box, WM_COMMAND, button, 0);
    EXPECT_EQ(1, CrashChildExitCode(child));
    return AfterCrashLines(dir);
}

} // namespace

// After the report the user is told; OK ends the program and opens nothing.
TEST(CrashHandler, TheUserIsToldOfTheCrash) {
    TempFolder tmp;
    std::vector<std::string> want = {BoxFlagsLine(kCrashBoxFlags)};
    EXPECT_EQ(want, AnswerCrashBox(L"message", IDOK, tmp.dir));
}

// Cancel opens the crash report and the page on crash reports; in a
// right-to-left language the box reads right to left. (Wine draws a box
// the same with and without that flag: the flags are read where the
// handler hands them to the system.)
TEST(CrashHandler, CancelShowsTheReportAndItsHelpPage) {
    TempFolder tmp;
    std::vector<std::string> want = {
        BoxFlagsLine(kCrashBoxFlags | MB_RTLREADING),
        "open " + std::string(ToUtf8Temp(tmp.dir.c_str())) + "\\tessarycrash.txt",
        "open https://www.tessary.example/docs/crash-reports/",
    };
    EXPECT_EQ(want, AnswerCrashBox(L"message-rtl", IDCANCEL, tmp.dir));
}

#include "base/DynamicFunctions.h"
#include "app/crash/CrashHandler.h"

static LONG WINAPI MarkerFilter(EXCEPTION_POINTERS*) {
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(CrashHandler, InstallUnderWineOnlyWhenAskedAndUninstallRestores) {
    LoadDynamicFunctions();
    TempFolder tmp;
    std::string dir = ToUtf8Temp(tmp.dir.c_str());
    std::string dump = dir + "\\d.dmp";
    std::string text = dir + "\\t.txt";
    LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(MarkerFilter);

    if (crashhandler::IsRunningUnderWine()) {
        InstallCrashHandler(dump.c_str(), text.c_str(), dir.c_str());
        EXPECT_FALSE(crashhandler::IsInstalled());
        EXPECT_EQ(MarkerFilter, SetUnhandledExceptionFilter(MarkerFilter));
        UninstallCrashHandler();
    }
    crashhandler::gInstallUnderWineForTests = true;
    InstallCrashHandler(dump.c_str(), text.c_str(), dir.c_str());
    crashhandler::gInstallUnderWineForTests = false;
    ASSERT_TRUE(crashhandler::IsInstalled());
    UninstallCrashHandler();
    EXPECT_FALSE(crashhandler::IsInstalled());
    // our filter is gone, the earlier one is back
    EXPECT_EQ(MarkerFilter, SetUnhandledExceptionFilter(before));
    EXPECT_FALSE(Exists(tmp.dir + L"\\d.dmp"));
}

TEST(CrashHandler, BuildTagNamesTheCrashInfoFolder) {
    char* tag = GetBuildTagName("crashinfo-");
    EXPECT_STREQ("crashinfo-rel-1.2-64", tag);
    str::Free(tag);
    EXPECT_TRUE(str::EndsWith(GetCrashInfoDirTemp(), "\\crashinfo-rel-1.2-64")) << GetCrashInfoDirTemp();
}
