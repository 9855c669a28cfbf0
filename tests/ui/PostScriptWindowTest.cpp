// PostScript documents in a real frame window, converted by the stand-in
// Ghostscript (tests/helpers/FakeGhostscript.cpp) found the way an installed
// one is: the registry's GS_DLL folders, then the PATH.
#include <gtest/gtest.h>

#include <string>

#include "../TestFixtures.h"
#include "../base/HelperPrograms.h"
#include "../base/TempFolder.h"
#include "UiCommandTestUtil.h"
#include "UiTestUtil.h"
#include "base/File.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "core/SettingsFile.h"
#include "engines/EngineBase.h"
#include "ui/frame/Frame.h"
#include "ui/commands/Commands.h"
#include "ui/frame/MainWindow.h"
#include "ui/properties/Properties.h"
#include "view/DisplayModel.h"

namespace {

constexpr const wchar_t* kGplKey = L"Software\\GPL Ghostscript";

class PostScriptWindowTest : public testing::Test {
  protected:
    std::wstring oldPath;

    void SetUp() override {
        EnsureDefaultPolicies();
        gDontSaveSettings = true;
        WCHAR buf[32768];
        DWORD n = GetEnvironmentVariableW(L"PATH", buf, 32768);
        oldPath.assign(buf, n);
        SetEnvironmentVariableW(L"PATH", L"");
        DropKeys();
    }
    void TearDown() override {
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        SetEnvironmentVariableW(L"PATH", oldPath.c_str());
        DropKeys();
        gDontSaveSettings = false;
    }
    static void DropKeys() {
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            HKEY h = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS | view, &h) == ERROR_SUCCESS) {
                RegDeleteTreeW(h, L"GPL Ghostscript");
                RegCloseKey(h);
            }
        }
    }
    // GS_DLL of "GPL Ghostscript" version in one view of the registry
    static void Register(const wchar_t* version, const std::wstring& dir, REGSAM view) {
        std::wstring key = std::wstring(kGplKey) + L"\\" + version;
        std::wstring dll = dir + L"\\gsdll.dll";
        HKEY h = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE | view,
                                                 nullptr, &h, nullptr));
        RegSetValueExW(h, L"GS_DLL", 0, REG_SZ, (const BYTE*)dll.c_str(), (DWORD)(dll.size() + 1) * 2);
        RegCloseKey(h);
    }
    static MainWindow* LoadShown(const std::string& path) {
        MainWindow* win = LoadPath(path);
        if (!win || !PumpUntil([&] { return win->IsDocLoaded() || CanvasShowsNotice(win->hwndCanvas, "Error"); })) {
            return nullptr;
        }
        return win;
    }
};

} // namespace

// A version registered in both views of the registry is run from the folder
// the program's own (64-bit) view names; the 32-bit view is read only where
// the key is missing from it.
TEST_F(PostScriptWindowTest, GhostscriptOfTheProgramsOwnRegistryViewComesFirst) {
    TempFolder own, other, onlyOther;
    std::wstring fake = HelperProgramPath(L"gs\\gswin64c.exe");
    ASSERT_TRUE(CopyFileW(fake.c_str(), (own.dir + L"\\gswin64c.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(fake.c_str(), (other.dir + L"\\gswin32c.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(fake.c_str(), (onlyOther.dir + L"\\gswin32c.exe").c_str(), FALSE));
    struct Case {
        const wchar_t* version;
        std::wstring view64;
        std::wstring view32;
        std::wstring runs;
    } cases[] = {
        {L"10.01", own.dir, other.dir, own.dir + L"\\gswin64c.exe"},
        {L"10.02", L"", onlyOther.dir, onlyOther.dir + L"\\gswin32c.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8Temp(c.version));
        DropKeys();
        if (!c.view64.empty()) {
            Register(c.version, c.view64, KEY_WOW64_64KEY);
        }
        Register(c.version, c.view32, KEY_WOW64_32KEY);
        size_t logFrom = LogSize();
        MainWindow* win = LoadShown(FixturePath("ps/doc.ps"));
        ASSERT_TRUE(win && win->IsDocLoaded()) << CanvasNoticeText(win ? win->hwndCanvas : nullptr);
        EXPECT_EQ(kindEnginePostScript, win->AsFixed()->GetEngineKind());
        std::string used = "using '" + std::string(ToUtf8Temp(c.runs.c_str())) + "'";
        EXPECT_NE(std::string::npos, LogSince(logFrom).find(used)) << LogSince(logFrom);
        DestroyWindow(win->hwndFrame);
    }
}

// What the window offers of a converted document is the PostScript file's
// own: Save As writes its bytes (not the PDF made of it) under its kind, and
// the properties show the document's title but nothing that describes the
// PDF Ghostscript made (its producer is "FakeGs").
TEST_F(PostScriptWindowTest, SaveAsAndPropertiesAreThoseOfThePostScriptFile) {
    SetEnvironmentVariableW(L"PATH", HelperProgramPath(L"gs").c_str());
    TempFolder tmp;
    // an encapsulated file keeps its own extension
    struct Case {
        const char* name;
        const wchar_t* saveAs;
    } cases[] = {{"ps/doc.ps", L"\\saved.ps"}, {"ps/doc.EPS", L"\\saved.eps"}};
    for (const Case& c : cases) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        std::string target = ToUtf8Temp((tmp.dir + c.saveAs).c_str());
        MainWindow* win = LoadShown(FixturePath(name));
        ASSERT_TRUE(win && win->IsDocLoaded()) << CanvasNoticeText(win ? win->hwndCanvas : nullptr);

        std::string kinds;
        DialogAnswerer save(L"Save As", [&](HWND dlg) {
            HWND types = GetDlgItem(dlg, 0x470);
            WCHAR buf[256] = {};
            SendMessageW(types, CB_GETLBTEXT, 0, (LPARAM)buf);
            kinds = ToUtf8Temp(buf);
            SetDlgItemTextW(dlg, 0x47c, ToWStrTemp(target.c_str()));
            PostMessageW(dlg, WM_COMMAND, IDOK, 0);
        });
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdSaveAs, 0);
        ASSERT_TRUE(save.Join());
        EXPECT_EQ("Postscript documents", kinds);
        ByteSlice saved = file::ReadFile(target.c_str());
        EXPECT_EQ(ReadFixture(name), std::string(saved.d ? (const char*)saved.d : "", saved.size));
        free(saved.d);
        DeleteFileA(target.c_str());

        SendMessageW(win->hwndFrame, WM_COMMAND, CmdProperties, 0);
        PropertiesLayout* pl = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (pl = FindPropertiesWindow(win->hwndFrame)) != nullptr; }));
        std::string lines;
        for (int i = 0; i < pl->LineCount(); i++) {
            lines += std::string(pl->Label(i)) + " " + pl->Value(i) + "\n";
        }
        EXPECT_NE(std::string::npos, lines.find("Title: Converted\n")) << lines;
        EXPECT_EQ(std::string::npos, lines.find("FakeGs")) << lines;
        EXPECT_EQ(std::string::npos, lines.find("PDF Version")) << lines;
        DestroyWindow(pl->hwnd);
        DestroyWindow(win->hwndFrame);
    }
}
