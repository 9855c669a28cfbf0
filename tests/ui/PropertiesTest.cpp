// The properties window over generated PDF documents, and the formatting
// of its dates and page sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../TestFixtures.h"
#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "UiCommandTestUtil.h"
#include "core/FileHelpers.h"
#include "core/Translations.h"
#include "base/File.h"
#include "base/NumberFormat.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "toolkit/ButtonCtrl.h"
#include "ui/commands/Accelerators.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/Commands.h"
#include "ui/properties/Properties.h"

namespace {

// what the window shows for a moment: the short date, the time unless midnight
std::string Shown(WORD y, WORD m, WORD d, WORD hh, WORD mm, WORD ss) {
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = m;
    st.wDay = d;
    st.wHour = hh;
    st.wMinute = mm;
    st.wSecond = ss;
    WCHAR buf[128] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, 128);
    std::string res = ToUtf8Temp(buf);
    if (hh || mm || ss) {
        GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, buf, 128);
        res += std::string(" ") + ToUtf8Temp(buf);
    }
    return res;
}

TEST(PropertiesFormat, DatesThatDoNotParseOrNameNoDayGiveNoLine) {
    struct Case {
        const char* date;
        bool isPdf;
        WORD f[6]; // year 0: no line
    } cases[] = {
        {"D:20230415103000+02'00'", true, {2023, 4, 15, 10, 30, 0}},
        {"20230415103000Z", true, {2023, 4, 15, 10, 30, 0}},
        {"D:20230415000000", true, {2023, 4, 15, 0, 0, 0}},
        {"D:20240229120000", true, {2024, 2, 29, 12, 0, 0}},
        {"D:2023", true, {}},
        {"D:20231315103000", true, {}}, // month 13
        {"D:20230230103000", true, {}}, // 30 February
        {"D:20230415256000", true, {}}, // hour 25
        {"garbage", true, {}},
        {"2023-04-15", false, {2023, 4, 15, 0, 0, 0}},
        {"2023-04-15T10:30:05Z", false, {2023, 4, 15, 10, 30, 5}},
        {"2023-04-31", false, {}},
        {"2023-4", false, {}},
    };
    for (const Case& c : cases) {
        char* s = FormatDocumentDateTemp(c.date, c.isPdf);
        if (c.f[0] == 0) {
            EXPECT_EQ(nullptr, s) << c.date;
            continue;
        }
        ASSERT_NE(nullptr, s) << c.date;
        EXPECT_EQ(Shown(c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.f[5]), s) << c.date;
    }
}

TEST(PropertiesFormat, PageSizesInTheLocalesUnitWithPaperName) {
    auto F = [](double x) { return std::string(str::FormatFloatWithThousandSepTemp(x)); };
    // A4 is 595 x 842 points: 20.99 cm is shown as 21
    EXPECT_EQ(F(21.0) + " x " + F(29.7) + " cm (A4)", FormatPageSizeTemp(595 / 72.f, 842 / 72.f, true));
    EXPECT_EQ(F(8.26) + " x " + F(11.69) + " in (A4)", FormatPageSizeTemp(595 / 72.f, 842 / 72.f, false));
    EXPECT_EQ(F(8.5) + " x " + F(11.0) + " in (Letter)", FormatPageSizeTemp(8.5f, 11.f, false));
    EXPECT_EQ(F(2.0) + " x " + F(3.0) + " in", FormatPageSizeTemp(2.f, 3.f, false));
}

class PropertiesTest : public DocWindowTest {
  protected:
    void SetUp() override {
        EnsureDefaultPolicies();
    }
    void TearDown() override {
        gCreatePropertiesHwnd = savedCreate;
        DocWindowTest::TearDown();
        EXPECT_EQ(0u, gPropertiesWindows.len);
    }
    CreatePropertiesHwndFn savedCreate = gCreatePropertiesHwnd;

    static std::string ValueOf(PropertiesLayout* pl, const char* label) {
        for (int i = 0; i < pl->LineCount(); i++) {
            if (str::Eq(pl->Label(i), label)) {
                return pl->Value(i);
            }
        }
        return "(none)";
    }
};

TEST_F(PropertiesTest, OneWindowPerFrameListsTheDocument) {
    std::string path = WriteDoc("tessary-props.pdf", {"one", "two", "three"});
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdProperties, 0);
    // the window is made once a render in flight lets go of the document
    PropertiesLayout* pl = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (pl = FindPropertiesWindow(win->hwndFrame)) != nullptr; }));
    EXPECT_TRUE(IsWindowVisible(pl->hwnd));
    EXPECT_EQ(pl, FindPropertiesWindow(pl->hwnd));
    EXPECT_EQ(path, ValueOf(pl, "File:"));
    EXPECT_EQ("3", ValueOf(pl, "Number of Pages:"));
    EXPECT_EQ(FormatPageSizeTemp(8.5f, 11.f, !IsMeasurementUS()), ValueOf(pl, "Page Size:"));
    EXPECT_EQ("No", ValueOf(pl, "Fast Web View:"));
    // the short size, then the exact count with the locale's separators
    std::string size = ValueOf(pl, "File Size:");
    std::string exact = std::string("(") + str::FormatNumWithThousandSepTemp(file::GetSize(path.c_str())) + " Bytes)";
    EXPECT_NE(std::string::npos, size.find(" KB " + exact)) << size;
    EXPECT_EQ("(none)", ValueOf(pl, "Fonts:"));
    EXPECT_EQ("(none)", ValueOf(pl, "Title:"));
    ASSERT_NE(nullptr, pl->btnGetFonts);

    // its shortcuts come to it, not to the frame
    MSG key{};
    key.hwnd = pl->hwnd;
    key.message = WM_KEYDOWN;
    key.wParam = 'C';
    HWND target = nullptr;
    EXPECT_NE(nullptr, AcceleratorTableForMessage(&key, &target));
    EXPECT_EQ(pl->hwnd, target);

    // the shortcut a second time brings the same window forward
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdProperties, 0);
    EXPECT_EQ(1u, gPropertiesWindows.len);

    // copying puts every line on the clipboard
    SendMessageW(pl->hwnd, WM_COMMAND, CmdCopySelection, 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    std::string text = h ? ToUtf8Temp((const WCHAR*)GlobalLock(h)) : "";
    if (h) {
        GlobalUnlock(h);
    }
    CloseClipboard();
    EXPECT_NE(std::string::npos, text.find("Number of Pages: 3\r\n")) << text;

    // Escape closes it; another document in the frame and closing the
    // frame close the next ones
    SendMessageW(pl->hwnd, WM_CHAR, VK_ESCAPE, 0);
    EXPECT_EQ(nullptr, FindPropertiesWindow(win->hwndFrame));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdProperties, 0);
    EXPECT_TRUE(PumpUntil([] { return gPropertiesWindows.len == 1; }));
    Load(WriteDoc("tessary-props-other.pdf", {"other"}), win);
    EXPECT_EQ(0u, gPropertiesWindows.len);
    // the new document's first render may still hold it: the window comes
    // once the document is free
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdProperties, 0);
    EXPECT_TRUE(PumpUntil([] { return gPropertiesWindows.len == 1; }));
    DestroyWindow(win->hwndFrame);
    EXPECT_EQ(0u, gPropertiesWindows.len);
}

TEST_F(PropertiesTest, GetFontsInfoReplacesTheWindowAfterTheClickReturns) {
    MainWindow* win = LoadShown(WriteDoc("tessary-props-fonts.pdf", {"text in Helvetica"}));
    ASSERT_NE(nullptr, win);
    ShowProperties(win->hwndFrame, win->ctrl, false);
    // the window is made once a render in flight lets go of the document
    PropertiesLayout* pl = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (pl = FindPropertiesWindow(win->hwndFrame)) != nullptr; }));
    HWND first = pl->hwnd;
    // a real click: the button's own handler runs and returns first
    SendMessageW(pl->btnGetFonts->hwnd, BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindow(first));
    ASSERT_TRUE(PumpUntil([&] {
        PropertiesLayout* now = FindPropertiesWindow(win->hwndFrame);
        return now && now->hwnd != first;
    }));
    EXPECT_FALSE(IsWindow(first));
    pl = FindPropertiesWindow(win->hwndFrame);
    EXPECT_EQ(nullptr, pl->btnGetFonts);
    int n = pl->LineCount();
    ASSERT_GE(n, 2);
    EXPECT_STREQ("Fonts:", pl->Label(n - 1));
    EXPECT_NE(nullptr, strstr(pl->Value(n - 1), "Helvetica"));
    EXPECT_STREQ(" ", pl->Label(n - 2));
    // with the fonts shown the command does nothing more
    SendMessageW(pl->hwnd, WM_COMMAND, CmdProperties, 0);
    // a swap would be a UI task queued by the command
    EXPECT_TRUE(PumpUntilQueuedUiTasksRan());
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    EXPECT_EQ(pl, FindPropertiesWindow(win->hwndFrame));
}

int gFailedCreations = 0;

HWND FailCreation(const WCHAR*, const WCHAR*) {
    gFailedCreations++;
    return nullptr;
}

TEST_F(PropertiesTest, AFailedCreationLeavesNoLayoutBehind) {
    MainWindow* win = LoadShown(WriteDoc("tessary-props-fail.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    gFailedCreations = 0;
    gCreatePropertiesHwnd = FailCreation;
    ShowProperties(win->hwndFrame, win->ctrl, false);
    // the creation is tried once a render lets go of the document: what it
    // left is looked at after it was tried
    ASSERT_TRUE(PumpUntil([] { return gFailedCreations > 0; }));
    EXPECT_EQ(1, gFailedCreations);
    EXPECT_EQ(0u, gPropertiesWindows.len);
    EXPECT_EQ(nullptr, FindPropertiesWindow(win->hwndFrame));
    // the next request makes a window instead of "activating" a ghost
    gCreatePropertiesHwnd = savedCreate;
    ShowProperties(win->hwndFrame, win->ctrl, false);
    PropertiesLayout* pl = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (pl = FindPropertiesWindow(win->hwndFrame)) != nullptr; }));
    EXPECT_TRUE(IsWindow(pl->hwnd));
    // without a controller nothing opens
    DestroyWindow(pl->hwnd);
    ShowProperties(win->hwndFrame, nullptr, false);
    EXPECT_EQ(0u, gPropertiesWindows.len);
}

} // namespace

namespace {

// one page whose resources name fontCount fonts, each a font of its own name
std::string ManyFontsPdf(int fontCount) {
    std::vector<std::string> objects;
    std::string fonts;
    for (int i = 0; i < fontCount; i++) {
        fonts += "/F" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
    }
    std::string content = "BT /F0 12 Tf 72 700 Td (many fonts) Tj ET\n";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fonts +
                      ">> >> /Contents 4 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    for (int i = 0; i < fontCount; i++) {
        objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /TessaryFont" + std::to_string(i) + " >>");
    }
    return AssemblePdf(objects);
}

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

// A long font list keeps the window on the screen with its button reachable;
// the lines scroll instead.
TEST_F(PropertiesTest, ManyFontsScrollInsideTheWorkArea) {
    MainWindow* win = LoadShown(WriteRaw("tessary-props-89-fonts.pdf", ManyFontsPdf(89)));
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdProperties, 0);
    PropertiesLayout* pl = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (pl = FindPropertiesWindow(win->hwndFrame)) != nullptr; }));
    HWND first = pl->hwnd;
    SendMessageW(pl->btnGetFonts->hwnd, BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] {
        pl = FindPropertiesWindow(win->hwndFrame);
        return pl && pl->hwnd != first;
    }));
    ASSERT_NE(std::string::npos, ValueOf(pl, "Fonts:").find("TessaryFont88"));

    HMONITOR mon = MonitorFromWindow(win->hwndFrame, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(mon, &mi);
    RECT wnd{};
    GetWindowRect(pl->hwnd, &wnd);
    EXPECT_TRUE(Contains(mi.rcWork, wnd)) << wnd.left << "," << wnd.top << "," << wnd.right << "," << wnd.bottom;
    RECT client{};
    GetClientRect(pl->hwnd, &client);
    MapWindowPoints(pl->hwnd, nullptr, (POINT*)&client, 2);
    RECT copy{};
    GetWindowRect(pl->btnCopyToClipboard->hwnd, &copy);
    EXPECT_TRUE(Contains(client, copy)) << "the Copy button lies outside the window";

    // the scroll bar brings the end of the list into view
    ASSERT_TRUE(GetWindowLongW(pl->hwnd, GWL_STYLE) & WS_VSCROLL);
    RECT lines = client;
    lines.bottom = copy.top;
    // read from the screen once the window is on top and its lines are
    // drawn there (on a slow machine that comes a while after the show)
    SetWindowPos(pl->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    auto hasInk = [](const Capture& c) {
        return !c.px.empty() && std::any_of(c.px.begin(), c.px.end(), [&](unsigned p) { return p != c.px.front(); });
    };
    Capture top;
    EXPECT_TRUE(PumpUntil([&] {
        top = CaptureScreenRect(lines);
        return hasInk(top);
    })) << "the list's lines never showed";
    SendMessageW(pl->hwnd, WM_VSCROLL, SB_BOTTOM, 0);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(pl->hwnd, SB_VERT, &si));
    EXPECT_GT(si.nPos, 0);
    EXPECT_EQ(si.nMax + 1, si.nPos + (int)si.nPage);
    Capture bottom;
    EXPECT_TRUE(PumpUntil([&] {
        bottom = CaptureScreenRect(lines);
        return hasInk(bottom) && bottom.px != top.px;
    })) << "the end of the list never showed";
    SaveCaptureBmp(bottom, "tessary-props-fonts-bottom.bmp");
    // the button still works from where it is
    SendMessageW(pl->btnCopyToClipboard->hwnd, BM_CLICK, 0, 0);
    EXPECT_NE(std::string::npos, ClipboardText().find("TessaryFont88"));
}

// An image's EXIF texts are its title, author, dates and program; the Windows
// title stands in for a missing description, the digitised date for a
// missing one of the picture itself. A description in UTF-8 reads as such
// in the window's title, the list and what Copy puts on the clipboard.
TEST_F(PropertiesTest, CtrlDOnAPhotoShowsItsExifTexts) {
    struct Case {
        const char* file;
        const char* title;
        std::string created;
    } cases[] = {
        {"img/described.jpg", "A Description", Shown(2021, 3, 4, 5, 6, 7)},
        {"img/xptitle.jpg", "Only XP Title", Shown(2019, 1, 2, 3, 4, 5)},
        {"img/described-utf8.jpg", "Trait\xC3\xA9 de l\xE2\x80\x99ordre, o\xC3\xB9 l\xE2\x80\x99on lit",
         Shown(2021, 3, 4, 5, 6, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MainWindow* win = LoadShown(FixturePath(c.file));
        ASSERT_NE(nullptr, win);
        ASSERT_TRUE(ForegroundFrame(win));
        Type({VK_CONTROL, 'D'});
        PropertiesLayout* pl = nullptr;
        ASSERT_TRUE(PumpWithShortcutsUntil([&] { return (pl = FindPropertiesWindow(win->hwndFrame)) != nullptr; }));
        EXPECT_EQ(c.title, ValueOf(pl, "Title:"));
        EXPECT_EQ("Ann Artist", ValueOf(pl, "Author:"));
        EXPECT_EQ(c.created, ValueOf(pl, "Created:"));
        EXPECT_EQ("Fixture Maker 2.1", ValueOf(pl, "Application:"));
        std::string frameTitle = HwndGetTextTemp(win->hwndFrame);
        EXPECT_NE(std::string::npos, frameTitle.find(std::string("[") + c.title + "]")) << frameTitle;
        SendMessageW(pl->btnCopyToClipboard->hwnd, BM_CLICK, 0, 0);
        EXPECT_NE(std::string::npos, ClipboardText().find(c.title)) << ClipboardText();
        DestroyWindow(win->hwndFrame);
    }
}

namespace {

// one page of the given media box, a document information dictionary and
// catalog entries of its own
std::string PdfWithInfo(const std::string& info, const std::string& catalogExtra, const char* mediaBox) {
    std::string content = "BT /F1 12 Tf 72 720 Td (Hello) Tj ET";
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox [") + mediaBox +
            "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< " + info + " >>",
    };
    return AssemblePdf(objs, " /Info 6 0 R");
}

// the visible properties window of this process, as a user finds it by its title
HWND ShownPropertiesWindow() {
    for (PropertiesLayout* pl : gPropertiesWindows) {
        WCHAR title[64] = {};
        GetWindowTextW(pl->hwnd, title, 64);
        if (IsWindowVisible(pl->hwnd) && wcscmp(title, L"Document Properties") == 0) {
            return pl->hwnd;
        }
    }
    return nullptr;
}

std::string CopiedByButton(PropertiesLayout* pl) {
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    SendMessageW(pl->btnCopyToClipboard->hwnd, BM_CLICK, 0, 0);
    PumpUntil([] { return !ClipboardText().empty(); });
    return ClipboardText();
}

} // namespace

// Typed as a user types them: Ctrl+D on the frame opens the window with its
// lines in their order, Ctrl+D again brings the same one forward; in the
// window Ctrl+C copies and Ctrl+D reopens it with the fonts after a blank
// line; Escape closes it.
TEST_F(PropertiesTest, TypedKeysOpenCopyExtendAndCloseIt) {
    std::string info =
        "/Title (A title) /Author (Au) /Subject (Sub) /Creator (Maker) /Producer (Prod) "
        "/CreationDate (D:20240315143005+01'00') /ModDate (D:2024) /Keywords (not shown)";
    std::string path = WriteRaw("tessary-props-typed.pdf", PdfWithInfo(info, "/MarkInfo << /Marked true >>",
                                                                      "0 0 595 842"));
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForegroundFrame(win));
    Type({VK_CONTROL, 'D'});
    HWND hwnd = nullptr;
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return (hwnd = ShownPropertiesWindow()) != nullptr; }));
    EXPECT_EQ(nullptr, GetWindow(hwnd, GW_OWNER));
    PropertiesLayout* pl = FindPropertiesWindow(hwnd);
    ASSERT_NE(nullptr, pl);
    ASSERT_NE(nullptr, pl->btnGetFonts);
    std::string size = FormatFileSize(file::GetSize(path.c_str()));
    std::string lines = "File: " + path + "\r\nFile Size: " + size +
                        "\r\nTitle: A title\r\nSubject: Sub\r\nAuthor: Au\r\nCreated: " +
                        Shown(2024, 3, 15, 14, 30, 5) +
                        "\r\nApplication: Maker\r\nPDF Producer: Prod\r\nPDF Version: 1.4\r\nFast Web View: No\r\n"
                        "PDF Optimizations: Tagged PDF\r\nNumber of Pages: 1\r\nPage Size: " +
                        FormatPageSizeTemp(595 / 72.f, 842 / 72.f, !IsMeasurementUS()) + "\r\n";
    EXPECT_EQ(lines, CopiedByButton(pl));

    ASSERT_TRUE(ForegroundFrame(win));
    Type({VK_CONTROL, 'D'});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return GetForegroundWindow() == hwnd; }));
    EXPECT_EQ(1u, gPropertiesWindows.len);

    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    SetFocus(hwnd);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == hwnd; }));
    Type({VK_CONTROL, 'C'});
    EXPECT_TRUE(PumpWithShortcutsUntil([] { return !ClipboardText().empty(); }));
    EXPECT_EQ(lines, ClipboardText());

    Type({VK_CONTROL, 'D'});
    HWND extended = nullptr;
    ASSERT_TRUE(PumpWithShortcutsUntil([&] {
        extended = ShownPropertiesWindow();
        return !IsWindow(hwnd) && extended;
    }));
    pl = FindPropertiesWindow(extended);
    ASSERT_NE(nullptr, pl);
    EXPECT_EQ(nullptr, pl->btnGetFonts);
    EXPECT_EQ(lines + "   \r\nFonts: Helvetica (Type1)\r\n", CopiedByButton(pl));

    SetForegroundWindow(extended);
    SetFocus(extended);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == extended; }));
    Type({VK_ESCAPE});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return !IsWindow(extended); }));
}

// The File menu's entry and the command palette open it, each on its own
// path; its close box closes it.
TEST_F(PropertiesTest, TheMenuEntryAndThePaletteOpenIt) {
    MainWindow* win = LoadShown(WriteRaw("tessary-props-paths.pdf", PdfWithInfo("/Title (T)", "", "0 0 612 792")));
    ASSERT_NE(nullptr, win);
    int menuId = 0;
    for (const TrackedMenuItem& it : OpenedMenuBarItems(win)) {
        if (it.text.rfind("P&roperties", 0) == 0) {
            EXPECT_TRUE(it.enabled);
            menuId = it.id;
        }
    }
    ASSERT_NE(0, menuId);
    std::function<void()> paths[] = {
        [&] { SendMessageW(win->hwndFrame, WM_COMMAND, menuId, 0); },
        [&] {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdCommandPalette, 0);
            ASSERT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndEdit; }));
            SetWindowTextW(gCommandPaletteWnd->hwndEdit, L">properties");
            ASSERT_EQ(1u, gCommandPaletteWnd->shown.len);
            SendMessageW(gCommandPaletteWnd->hwndEdit, WM_KEYDOWN, VK_RETURN, 0);
        },
    };
    for (auto& open : paths) {
        open();
        HWND hwnd = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (hwnd = ShownPropertiesWindow()) != nullptr; }));
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd) && gPropertiesWindows.len == 0; }));
    }
}
