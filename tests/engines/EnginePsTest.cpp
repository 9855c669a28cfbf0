// Ghostscript detection through the registry and the PATH, and PostScript
// documents converted by a fake Ghostscript that writes a canned PDF, fails
// or hangs.
#include <string>

#include "base/File.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "engines/EngineCreate.h"
#include "engines/EnginePs.h"

#include "../TestFixtures.h"
#include "../base/HelperPrograms.h"
#include "../base/TempFolder.h"
#include "ImageEngineTestUtil.h"

namespace {

const WCHAR* kGplKey = L"Software\\GPL Ghostscript";

std::string Utf8(const std::wstring& s) {
    return ToUtf8Temp(s.c_str());
}

// The PATH and Ghostscript's registry key as a test sets them; restored
// (and removed) when it ends.
class GhostscriptSetup {
  public:
    GhostscriptSetup() {
        WCHAR buf[32768];
        DWORD n = GetEnvironmentVariableW(L"PATH", buf, 32768);
        oldPath.assign(buf, n);
        SetPath(L"");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kGplKey);
    }
    ~GhostscriptSetup() {
        SetEnvironmentVariableW(L"PATH", oldPath.c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kGplKey);
        SetEnvironmentVariableW(L"FAKE_GS_ARGS", nullptr);
        gGhostscriptTimeoutMs = kGhostscriptTimeoutMs;
    }
    static void SetPath(const std::wstring& path) {
        SetEnvironmentVariableW(L"PATH", path.c_str());
    }
    // GS_DLL of "GPL Ghostscript" version in the 64-bit view
    static void Register(const WCHAR* version, const std::wstring& dir) {
        std::wstring key = std::wstring(kGplKey) + L"\\" + version;
        std::wstring dll = dir + L"\\gsdll64.dll";
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY,
                                  nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(h, L"GS_DLL", 0, REG_SZ, (const BYTE*)dll.c_str(), (DWORD)(dll.size() + 1) * 2);
        RegCloseKey(h);
    }
    std::wstring oldPath;
};

std::wstring FakeGsDir() {
    std::wstring exe = HelperProgramPath(L"gs\\gswin64c.exe");
    return exe.substr(0, exe.size() - wcslen(L"\\gswin64c.exe"));
}

// files the conversions left in the temporary folder
int CountTempLeftovers() {
    return TempFolder::CountSystemTempFiles(L"PsE");
}

} // namespace

TEST(Ghostscript, FoundOnlyInAbsolutePathFolders) {
    GhostscriptSetup setup;
    std::wstring gsDir = FakeGsDir();
    EXPECT_FALSE(IsGhostscriptAvailable());
    // a relative entry that names the folder is not searched: it would run
    // whatever the current folder holds
    std::wstring exeDir = HelperProgramPath(L"");
    SetCurrentDirectoryW(exeDir.c_str());
    GhostscriptSetup::SetPath(L"gs;.\\gs");
    EXPECT_FALSE(IsGhostscriptAvailable());
    GhostscriptSetup::SetPath(L"gs;;C:\\no-such-folder;" + gsDir);
    const char* found = GetGhostscriptPath();
    ASSERT_TRUE(found);
    EXPECT_TRUE(str::EqI(found, Utf8(gsDir + L"\\gswin64c.exe").c_str()));
}

TEST(Ghostscript, RegistryVersionsInNaturalOrder) {
    GhostscriptSetup setup;
    TempFolder older, newer, empty;
    std::wstring fake = FakeGsDir() + L"\\gswin64c.exe";
    ASSERT_TRUE(CopyFileW(fake.c_str(), (older.dir + L"\\gswin64c.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(fake.c_str(), (newer.dir + L"\\gswin64c.exe").c_str(), FALSE));
    GhostscriptSetup::Register(L"9.5", older.dir);
    GhostscriptSetup::Register(L"10.01", newer.dir);
    // 10.01 sorts after 9.5
    const char* found = GetGhostscriptPath();
    ASSERT_TRUE(found);
    EXPECT_TRUE(str::EqI(found, Utf8(newer.dir + L"\\gswin64c.exe").c_str())) << found;
    // a version whose folder holds no console program falls through
    GhostscriptSetup::Register(L"10.01", empty.dir);
    found = GetGhostscriptPath();
    ASSERT_TRUE(found);
    EXPECT_TRUE(str::EqI(found, Utf8(older.dir + L"\\gswin64c.exe").c_str())) << found;
}

TEST(EnginePs, ConvertsThroughGhostscript) {
    GhostscriptSetup setup;
    GhostscriptSetup::SetPath(FakeGsDir());
    TempFolder tmp;
    std::wstring argsFile = tmp.dir + L"\\args.txt";
    SetEnvironmentVariableW(L"FAKE_GS_ARGS", argsFile.c_str());
    int leftovers = CountTempLeftovers();

    std::string ps = FixturePath("ps/doc.ps");
    EXPECT_TRUE(IsSupportedFileType(kindFilePS));
    EnginePtr e(CreateEngineFromFile(ps.c_str(), nullptr));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, kindEnginePostScript);
    EXPECT_STREQ(e->defaultExt, ".ps");
    ASSERT_EQ(e->PageCount(), 1);
    EXPECT_EQ(e->PageMediabox(1), RectF(0, 0, 200, 100));
    EXPECT_STREQ(e->GetProperty(kPropTitle), "Converted");
    EXPECT_EQ(e->GetProperty(kPropPdfProducer), nullptr);
    std::string args = ReadWholeFile(argsFile.c_str());
    EXPECT_NE(args.find("-dSAFER"), std::string::npos) << args;
    EXPECT_NE(args.find("-sDEVICE=pdfwrite"), std::string::npos) << args;

    // the PostScript file itself, not the PDF
    std::string copy = Utf8(tmp.dir + L"\\copy.ps");
    ASSERT_TRUE(e->SaveFileAs(copy.c_str()));
    EXPECT_EQ(ReadWholeFile((tmp.dir + L"\\copy.ps").c_str()), ReadFixture("ps/doc.ps"));
    ByteSlice data = e->GetFileData();
    EXPECT_EQ(std::string((const char*)data.d, data.size), ReadFixture("ps/doc.ps"));
    free(data.d);
    // the converted PDF is in memory only and does not clone, so neither
    // does the document: no second conversion is run for a copy
    DeleteFileW(argsFile.c_str());
    EXPECT_EQ(EnginePtr(e->Clone()).e, nullptr);
    EXPECT_EQ(GetFileAttributesW(argsFile.c_str()), INVALID_FILE_ATTRIBUTES);

    EnginePtr eps(CreateEngineFromFile(FixturePath("ps/doc.EPS").c_str(), nullptr));
    ASSERT_TRUE(eps);
    EXPECT_STREQ(eps->defaultExt, ".eps");
    EnginePtr gz(CreateEngineFromFile(FixturePath("ps/doc.ps.gz").c_str(), nullptr));
    ASSERT_TRUE(gz);
    EXPECT_EQ(gz->kind, kindEnginePostScript);
    EXPECT_EQ(CountTempLeftovers(), leftovers);
}

TEST(EnginePs, FailuresLeaveNothingBehind) {
    GhostscriptSetup setup;
    GhostscriptSetup::SetPath(FakeGsDir());
    int leftovers = CountTempLeftovers();
    // a cut-off compressed file must not show as a shorter document
    EXPECT_FALSE(EnginePtr(CreateEngineFromFile(FixturePath("ps/truncated.ps.gz").c_str(), nullptr)));
    EXPECT_FALSE(EnginePtr(CreateEngineFromFile(FixturePath("ps/fail.ps").c_str(), nullptr)));
    // a hanging Ghostscript is ended, and its output file removed after it
    // is gone
    gGhostscriptTimeoutMs = 100;
    EXPECT_FALSE(EnginePtr(CreateEngineFromFile(FixturePath("ps/sleep.ps").c_str(), nullptr)));
    EXPECT_EQ(CountTempLeftovers(), leftovers);
}

TEST(EnginePs, NotOfferedWithoutGhostscript) {
    GhostscriptSetup setup;
    EXPECT_FALSE(IsSupportedFileType(kindFilePS));
    EXPECT_FALSE(IsEnginePsSupportedFileType(kindFilePS));
    EXPECT_FALSE(EnginePtr(CreateEngineFromFile(FixturePath("ps/doc.ps").c_str(), nullptr)));
}
