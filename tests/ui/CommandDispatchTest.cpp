// Commands sent to real frame windows as WM_COMMAND: every id against a
// PDF and against an empty frame, and the commands whose effect matters.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "../TestFixtures.h"
#include "../base/HelperPrograms.h"
#include "../view/PdfMaker.h"
#include "RecordingLauncher.h"
#include "ViewerProcess.h"
#include "UiCommandTestUtil.h"
#include "UiTestUtil.h"
#include "app/startup/Flags.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/File.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "DialogTestUtil.h"
#include "HeldDocument.h"
#include "base/WinUtil.h"
#include "base/Path.h"
#include "engines/EngineCreate.h"
#include "engines/EngineMupdf.h"
#include "view/DisplayModel.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasPaint.h"
#include "ui/commands/Accelerators.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/CommandOps.h"
#include "ui/commands/Commands.h"
#include "ui/commands/CustomCommands.h"
#include "ui/dialogs/DialogBox.h"
#include "ui/frame/Frame.h"
#include "ui/chrome/AllTabsPopup.h"
#include "ui/commands/ServiceCommands.h"
#include "ui/home/AboutWindow.h"
#include "ui/print/PrintCommand.h"
#include "ui/services/ClearHistory.h"
#include "ui/services/SaveRename.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

namespace {

constexpr int kIdTaskCancel = IDCANCEL;

bool gDeleteAnswer = false;
int gDeleteAsked = 0;

bool AnswerDelete(HWND, const char*) {
    gDeleteAsked++;
    return gDeleteAnswer;
}

// every dialog a command opens answers Cancel at once: no sweep can hang
INT_PTR CancelEveryDialog(int, HWND, DLGPROC, LPARAM) {
    return IDCANCEL;
}

// every question, dialog, print job, mail and network request a command
// can start is answered here as a user who cancels would
int gSeamCalls = 0;
bool CancelPrintDialog(const PrintDialogArgs&, PrintDialogResult& res) {
    gSeamCalls++;
    res.print = false;
    return true;
}
char* CancelSaveDialog(const SaveDialogArgs&) {
    gSeamCalls++;
    return nullptr;
}
bool AnswerNo(HWND) {
    gSeamCalls++;
    return false;
}
void NoUpdateCheck(HWND) {
    gSeamCalls++;
}
bool NoMail(WindowTab*) {
    gSeamCalls++;
    return false;
}

struct CancellingSeams {
    PrintDialogFn print = gPrintDialog;
    char* (*save)(const SaveDialogArgs&) = gShowSaveDialog;
    bool (*clear)(HWND) = gConfirmClearHistory;
    void (*update)(HWND) = gStartUpdateCheck;
    bool (*mail)(WindowTab*) = gSendTabByMail;
    CancellingSeams() {
        gPrintDialog = CancelPrintDialog;
        gShowSaveDialog = CancelSaveDialog;
        gConfirmClearHistory = AnswerNo;
        gStartUpdateCheck = NoUpdateCheck;
        gSendTabByMail = NoMail;
    }
    ~CancellingSeams() {
        gPrintDialog = print;
        gShowSaveDialog = save;
        gConfirmClearHistory = clear;
        gStartUpdateCheck = update;
        gSendTabByMail = mail;
        CloseAllTabsPopup();
        if (gHwndAbout) {
            DestroyWindow(gHwndAbout);
        }
    }
};

class CommandDispatchTest : public testing::Test {
  protected:
    std::vector<std::string> files;
    std::vector<std::string> dirs;
    RecordingLauncher* launcher = nullptr;
    bool (*prevConfirm)(HWND, const char*) = nullptr;
    int prevQuality = 1;

    void SetUp() override {
        EnsureDefaultPolicies();
        launcher = new RecordingLauncher();
        prevConfirm = gConfirmDeleteFile;
        gConfirmDeleteFile = AnswerDelete;
        gDeleteAsked = 0;
        gDeleteAnswer = false;
        gDialogBoxRunner = CancelEveryDialog;
        prevQuality = gGlobalPrefs->RenderQuality;
        // nothing of these tests reaches the settings file of the user
        gDontSaveSettings = true;
    }

    // annotations the commands made are not to be asked about
    static void CloseAllWindows() {
        ForgetUnsavedAnnotations();
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
    }

    void TearDown() override {
        CloseAllWindows();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        FreeCustomCommands();
        DestroyAcceleratorTables();
        gConfirmDeleteFile = prevConfirm;
        gDialogBoxRunner = nullptr;
        gGlobalPrefs->RenderQuality = prevQuality;
        gDontSaveSettings = false;
        delete launcher;
        for (const std::string& f : files) {
            DeleteFileA(f.c_str());
        }
        for (const std::string& d : dirs) {
            RemoveDirectoryA(d.c_str());
        }
    }

    // in a folder of its own when folder is given: commands that open the
    // next file of the folder must not reach other tests' documents
    std::string MakeTestPdf(const char* name, int nPages, const char* folder = nullptr) {
        std::vector<PdfPageLines> pages;
        for (int i = 1; i <= nPages; i++) {
            pages.push_back({"Page " + std::to_string(i), "Some words on the page"});
        }
        std::string path = TempPdfPath(name);
        if (folder) {
            std::string dir = TempPdfPath(folder);
            CreateDirectoryA(dir.c_str(), nullptr);
            dirs.push_back(dir);
            path = dir + "\\" + name;
        }
        EXPECT_TRUE(WriteTextPdf(path.c_str(), pages));
        files.push_back(path);
        return path;
    }

    MainWindow* Load(const std::string& path, MainWindow* win = nullptr) {
        return LoadPath(path, win);
    }

    static CmdResult Send(MainWindow* win, int id, LPARAM lp = 0) {
        SendMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(id, 0), lp);
        return LastCommandResult();
    }
};

// frames whose result depends on the document they show
struct Expect {
    int id;
    CmdResult withPdf;
    CmdResult empty;
};

constexpr CmdResult kDone = CmdResult::Done;
constexpr CmdResult kRefused = CmdResult::Refused;
constexpr CmdResult kDefault = CmdResult::NotHandled;

const Expect gExpected[] = {
    {CmdRotateRight, kDone, kRefused},
    {CmdToggleMangaMode, kDone, kRefused},
    {CmdGoToNextPage, kDone, kRefused},
    {CmdGoToLastPage, kDone, kRefused},
    {CmdScrollDown, kDone, kRefused},
    {CmdScrollRightPage, kDone, kRefused},
    {CmdZoomFitWidth, kDone, kRefused},
    {CmdZoom8_33, kDone, kRefused},
    {CmdZoomIn, kDone, kRefused},
    {CmdToggleContinuousView, kDone, kRefused},
    {CmdSinglePageView, kDone, kRefused},
    {CmdNavigateBack, kDone, kRefused},
    {CmdToggleZoom, kDone, kRefused},
    {CmdShowInFolder, kDone, kRefused},
    {CmdCopyFilePath, kDone, kRefused},
    {CmdDuplicateInNewTab, kDone, kRefused},
    {CmdPresentationWhiteBackground, kRefused, kRefused},
    {CmdDeleteFile, kRefused, kRefused},
    {CmdExec, kRefused, kRefused},
    {CmdViewWithExternalViewer, kRefused, kRefused},
    {CmdSelectionHandler, kRefused, kRefused},
    {CmdToggleScrollbars, kDone, kDone},
    {CmdToggleLinks, kDone, kDone},
    {CmdRenderQualityStandard, kDone, kDone},
    {CmdHelpVisitWebsite, kDone, kDone},
    {CmdSaveAs, kRefused, kRefused},
    {CmdRenameFile, kRefused, kRefused},
    {CmdPrint, kDone, kRefused},
    {CmdFavoriteDel, kDone, kRefused},
    {CmdFavoriteToggle, kDone, kDone},
    {CmdToggleCursorPosition, kDone, kRefused},
    {CmdTogglePageInfo, kDone, kRefused},
    {CmdDebugToggleRtl, kDone, kDone},
    {CmdCreateAnnotHighlight, kRefused, kRefused},
    {CmdSearchSelectionWithGoogle, kRefused, kRefused},
    {CmdHelpAbout, kDone, kDone},
    {CmdCheckUpdate, kDone, kDone},
    {CmdShowLog, kDone, kDone},
    {CmdClearHistory, kRefused, kRefused},
    {CmdSelectNextTheme, kDone, kDone},
    {CmdCopyImage, kDefault, kDefault},
    {CmdCopyLinkTarget, kDefault, kDefault},
    {CmdCreateAnnotInk, kDefault, kDefault},
    {CmdDebugCrashMe, kDefault, kDefault},
    {CmdDebugCorruptMemory, kDefault, kDefault},
    {CmdOpenWithKnownExternalViewerFirst, kDefault, kDefault},
    {CmdNone, kDefault, kDefault},
};

// ids that open a modal dialog of the system, or end the process's windows:
// each has a test of its own
bool IsInteractive(int id) {
    return id == CmdOpenFile || id == CmdCreateShortcutToFile || id == CmdExit;
}

} // namespace

TEST_F(CommandDispatchTest, EveryCommandRunsOrIsRefusedWithAndWithoutADocument) {
    std::string pdf = MakeTestPdf("tessary-cmd-sweep.pdf", 3, "tessary-cmd-sweep");
    CancellingSeams seams;
    std::map<int, const Expect*> expected;
    for (const Expect& e : gExpected) {
        expected[e.id] = &e;
    }
    for (int withDoc = 1; withDoc >= 0; withDoc--) {
        for (int id = kFirstNamedCmdId; id <= kLastNamedCmdId; id++) {
            if (IsInteractive(id)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << GetCommandName(id) << (withDoc ? " with a PDF" : " without"));
            // each command gets a frame in the state the table expects
            MainWindow* win = gWindows.len > 0 ? gWindows[0] : nullptr;
            if (withDoc && (!win || !win->IsDocLoaded() || !win->AsFixed())) {
                win = Load(pdf, win);
            } else if (!withDoc && (!win || win->IsDocLoaded())) {
                CloseAllWindows();
                win = CreateAndShowMainWindow();
            }
            ASSERT_NE(nullptr, win);
            ASSERT_EQ(withDoc != 0, win->IsDocLoaded());
            CmdResult res = Send(win, id);
            auto it = expected.find(id);
            if (it != expected.end()) {
                EXPECT_EQ(withDoc ? it->second->withPdf : it->second->empty, res) << CmdResultName(res);
            }
            // the frame lives on, or the command itself closed it
            if (IsMainWindowValid(win)) {
                EXPECT_TRUE(IsWindow(win->hwndFrame));
            }
            PumpUntil([] { return true; }, 0);
        }
    }
    // nothing was run, and web pages and folders only went to the launcher
    for (const std::string& call : launcher->calls) {
        EXPECT_FALSE(str::StartsWith(call.c_str(), "run ")) << call;
    }
    EXPECT_TRUE(file::Exists(pdf.c_str()));
    // the dialogs, questions, update check and mail went to the seams
    EXPECT_GE(gSeamCalls, 6);
}

TEST_F(CommandDispatchTest, IdsOutsideTheNamedCommands) {
    MainWindow* win = Load(MakeTestPdf("tessary-cmd-ids.pdf", 1));
    ASSERT_NE(nullptr, win);
    // a restore of the window menu comes back as a system command
    EXPECT_EQ(kDefault, Send(win, SC_RESTORE));
    EXPECT_TRUE(IsMainWindowValid(win));
    // ids in no range, a custom id nobody made (the themes take the first
    // custom ids)
    for (int id : {0, 200, 700, gNextCustomCommandId, kLastCustomCmdId}) {
        EXPECT_EQ(kDefault, Send(win, id)) << id;
    }

    // history ids: DefWindowProc without access to the disk
    int savedPolicies = gPolicyRestrictions;
    gPolicyRestrictions &= ~Perm::DiskAccess;
    EXPECT_EQ(kDefault, Send(win, kFirstFileHistoryCmdId + 2));
    EXPECT_EQ(kRefused, Send(win, CmdShowInFolder));
    EXPECT_EQ(kRefused, Send(win, CmdOpenFile));
    gPolicyRestrictions = savedPolicies;

    // a handler set for a command wins over the frame's own action
    SetCommandHandler(CmdRotateRight, [](const CommandContext&) { return CmdResult::Refused; });
    int rotation = win->AsFixed()->GetRotation();
    EXPECT_EQ(kRefused, Send(win, CmdRotateRight));
    EXPECT_EQ(rotation, win->AsFixed()->GetRotation());
    SetCommandHandler(CmdRotateRight, nullptr);
    EXPECT_EQ(kDone, Send(win, CmdRotateRight));
    EXPECT_EQ((rotation + 90) % 360, win->AsFixed()->GetRotation());

    // a closing window takes no more commands
    win->isBeingClosed = true;
    EXPECT_EQ(kDefault, Send(win, CmdRotateRight));
    win->isBeingClosed = false;
}

// Each of the ids 395 to 427 opens the history entry id - 395 in the frame
// it is sent to, the history holding 33 documents: the first ten, which the
// File menu lists, and all after them.
TEST_F(CommandDispatchTest, EveryHistoryIdOpensItsEntry) {
    MainWindow* win = Load(MakeTestPdf("tessary-cmd-history-first.pdf", 1));
    ASSERT_NE(nullptr, win);
    SmallArray<FileState*>* states = gGlobalPrefs->FileStates;
    ASSERT_NE(nullptr, states);
    // the history of the earlier tests is put aside and comes back after
    std::vector<FileState*> saved(states->begin(), states->end());
    states->Reset();
    constexpr int kEntries = kLastFileHistoryCmdId - kFirstFileHistoryCmdId + 1;
    for (int i = 0; i < kEntries; i++) {
        std::string name = "tessary-cmd-history-" + std::to_string(i) + ".pdf";
        states->Append(NewFileState(MakeTestPdf(name.c_str(), 1).c_str()));
    }
    for (int idx : {0, 9, 10, 12, 20, kEntries - 1}) {
        SCOPED_TRACE(idx);
        // opening reorders the history: the entry is read as the id is sent
        ASSERT_GT((int)states->len, idx);
        std::string want = (*states)[idx]->FilePath;
        PostMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(kFirstFileHistoryCmdId + idx, 0), 0);
        EXPECT_TRUE(PumpUntil([&] {
            WindowTab* tab = IsMainWindowValid(win) ? win->CurrentTab() : nullptr;
            return tab && tab->filePath && want == tab->filePath && win->AsFixed();
        })) << "the window shows " << (win->CurrentTab() ? win->CurrentTab()->filePath : "nothing");
    }
    CloseAllWindows();
    for (FileState* fs : *states) {
        DeleteFileState(fs);
    }
    states->Reset();
    for (FileState* fs : saved) {
        states->Append(fs);
    }
}

TEST_F(CommandDispatchTest, CustomCommandsRunTheirOriginWithArguments) {
    MainWindow* win = Load(MakeTestPdf("tessary-cmd-custom.pdf", 20));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_NE(nullptr, dm);
    SmartZoom(win, 400.f, nullptr, false);
    ASSERT_TRUE(dm->NeedVScroll());

    CustomCommand* five = CreateCommandFromDefinition("CmdScrollDown 5");
    ASSERT_NE(nullptr, five);
    int y0 = dm->GetViewPort().y;
    EXPECT_EQ(kDone, Send(win, five->id));
    int byCustom = dm->GetViewPort().y - y0;
    SendMessageW(win->hwndCanvas, WM_VSCROLL, SB_TOP, 0);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(kDone, Send(win, CmdScrollDown));
    }
    EXPECT_GT(byCustom, 0);
    EXPECT_EQ(byCustom, dm->GetViewPort().y - y0);

    CustomCommand* pages = CreateCommandFromDefinition("CmdGoToNextPage 3");
    SmartZoom(win, kZoomFitPage, nullptr, false);
    dm->GoToPage(1, false);
    EXPECT_EQ(kDone, Send(win, pages->id));
    EXPECT_EQ(4, dm->CurrentPageNo());

    CustomCommand* zoom = CreateCommandFromDefinition("CmdZoomCustom 150");
    EXPECT_EQ(kDone, Send(win, zoom->id));
    EXPECT_FLOAT_EQ(150.f, dm->GetZoomVirtual(false));
    CustomCommand* fitWidth = CreateCommandFromDefinition("CmdZoomCustom fit width");
    EXPECT_EQ(kDone, Send(win, fitWidth->id));
    EXPECT_FLOAT_EQ(kZoomFitWidth, dm->GetZoomVirtual(false));
    // a zoom level past the limits is held to them
    CustomCommand* huge = CreateCustomCommand("huge", CmdZoomCustom, NewFloatArg("level", 1e9f));
    EXPECT_EQ(kDone, Send(win, huge->id));
    EXPECT_FLOAT_EQ(kZoomMax, dm->GetZoomVirtual(false));
}

TEST_F(CommandDispatchTest, RenderQualityReachesEveryTabOfEveryWindow) {
    bool useTabs = gGlobalPrefs->UseTabs;
    gGlobalPrefs->UseTabs = true;
    MainWindow* a = Load(MakeTestPdf("tessary-cmd-q1.pdf", 2));
    ASSERT_NE(nullptr, a);
    ASSERT_EQ(a, Load(MakeTestPdf("tessary-cmd-q2.pdf", 2), a));
    ASSERT_EQ(2, a->TabCount());
    MainWindow* empty = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, empty);
    gGlobalPrefs->UseTabs = useTabs;

    EXPECT_EQ(kDone, Send(empty, CmdRenderQualityHigh));
    EXPECT_EQ(kRenderQualityHigh, gGlobalPrefs->RenderQuality);
    for (WindowTab* tab : a->tabs) {
        ASSERT_NE(nullptr, tab->GetEngine());
        EXPECT_EQ(kRenderQualityHigh, tab->GetEngine()->renderQuality);
    }
    EXPECT_EQ(kDone, Send(a, CmdRenderQualityFast));
    for (WindowTab* tab : a->tabs) {
        EXPECT_EQ(kRenderQualityFast, tab->GetEngine()->renderQuality);
    }
    // the page is painted again at the new level
    RemovePropW(a->hwndFrame, kPagePaintedProp);
    EXPECT_TRUE(PumpUntil([&] { return GetPropW(a->hwndFrame, kPagePaintedProp) != nullptr; }));
}

// A change of render quality keeps the page's bitmap on the canvas, out of
// date, while the page is drawn again at the new level: on a slow page (its
// document held) the canvas still shows the page once it has waited past
// the point where a waiting page shows its text, not a blank page.
TEST_F(CommandDispatchTest, RenderQualityKeepsThePageShownWhileItRendersAgain) {
    std::string path = TempPdfPath("tessary-cmd-q-kept.pdf");
    files.push_back(path);
    ASSERT_TRUE(WritePdf(path.c_str(), MakePdf({"0 0 1 rg 0 0 612 792 re f\n"})));
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    auto nothingDue = [&] { return !GetUpdateRect(win->hwndCanvas, nullptr, FALSE); };
    ASSERT_TRUE(PumpUntil([&] {
        return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr && RenderThreadIdle() && nothingDue();
    }));
    Rect page = dm->GetPageInfo(1)->pageOnScreen;
    auto middleOfPage = [&] {
        return CaptureClientDrawing(win->hwndCanvas).At(page.x + page.dx / 2, page.y + page.dy / 2);
    };
    constexpr unsigned kBlue = 0x0000FF;
    ASSERT_EQ(kBlue, middleOfPage());
    int cmd = gGlobalPrefs->RenderQuality == kRenderQualityHigh ? CmdRenderQualityFast : CmdRenderQualityHigh;
    TilePosition tile(gRenderCache->GetTileRes(dm, 1), 0, 0);
    bool waited = false;
    unsigned shown = 0;
    {
        std::atomic<bool> release{false};
        HeldDocument held(AsEngineMupdf(dm->GetEngine()), [&] { return release.load(); });
        Send(win, cmd);
        waited = PumpUntil([&] {
            int delay = gRenderCache->GetRenderDelay(dm, 1, tile);
            return delay != kRenderDelayUndefined && delay >= kShortRenderWaitMs && nothingDue();
        });
        shown = middleOfPage();
        release = true;
    }
    ASSERT_TRUE(waited) << "the page was not drawn again";
    EXPECT_EQ(kBlue, shown) << "the page went blank while it was drawn again";
    ASSERT_TRUE(PumpUntil([&] { return RenderThreadIdle() && nothingDue(); }));
    EXPECT_EQ(kBlue, middleOfPage());
}

TEST_F(CommandDispatchTest, DeleteFileAsksAndKeepsTheFileWhenDeclined) {
    std::string path = MakeTestPdf("tessary-cmd-delete.pdf", 1);
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    gDeleteAnswer = false;
    EXPECT_EQ(kRefused, Send(win, CmdDeleteFile));
    EXPECT_EQ(1, gDeleteAsked);
    EXPECT_TRUE(file::Exists(path.c_str()));
    EXPECT_TRUE(win->IsDocLoaded());

    gDeleteAnswer = true;
    SHQUERYRBINFO bin{};
    bin.cbSize = sizeof(bin);
    if (FAILED(SHQueryRecycleBinW(std::wstring(path.begin(), path.end()).c_str(), &bin))) {
        // a drive without a recycle bin: the file must not be deleted for good
        EXPECT_EQ(kRefused, Send(win, CmdDeleteFile));
        EXPECT_TRUE(file::Exists(path.c_str()));
        EXPECT_TRUE(win->IsDocLoaded());
        GTEST_SKIP() << "no recycle bin for the temporary folder in this Wine prefix";
    }
    // unsaved annotations kept: the tab stays and so does the file
    ((EngineMupdf*)win->CurrentTab()->GetEngine())->modifiedAnnotations = true;
    DialogAnswerer cancel(L"Unsaved annotations",
                          [](HWND dlg) { SendMessageW(dlg, TDM_CLICK_BUTTON, kIdTaskCancel, 0); });
    EXPECT_EQ(kRefused, Send(win, CmdDeleteFile));
    ASSERT_TRUE(cancel.Join());
    EXPECT_TRUE(file::Exists(path.c_str()));
    ASSERT_TRUE(IsMainWindowValid(win));
    EXPECT_TRUE(win->IsDocLoaded());
    ((EngineMupdf*)win->CurrentTab()->GetEngine())->modifiedAnnotations = false;

    // agreed: the tab goes first, then the file goes to the recycle bin or,
    // where there is none, stays with a message
    CmdResult res = Send(win, CmdDeleteFile);
    if (res == kDone) {
        EXPECT_FALSE(file::Exists(path.c_str()));
        EXPECT_EQ(nullptr, FindTabByFile(path.c_str()));
    } else {
        EXPECT_TRUE(file::Exists(path.c_str()));
    }
}

TEST_F(CommandDispatchTest, ExitKeepsSavingWhenAWindowStays) {
    MainWindow* kept = Load(MakeTestPdf("tessary-cmd-exit-a.pdf", 1));
    ASSERT_NE(nullptr, kept);
    MainWindow* other = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, other);
    ((EngineMupdf*)kept->CurrentTab()->GetEngine())->modifiedAnnotations = true;
    gDontSaveSettings = false;
    DialogAnswerer cancel(L"Unsaved annotations",
                          [](HWND dlg) { SendMessageW(dlg, TDM_CLICK_BUTTON, kIdTaskCancel, 0); });
    EXPECT_EQ(kRefused, Send(kept, CmdExit));
    ASSERT_TRUE(cancel.Join());
    ASSERT_TRUE(IsMainWindowValid(kept));
    // the run goes on, and its settings are still saved
    EXPECT_FALSE(gDontSaveSettings);
    ((EngineMupdf*)kept->CurrentTab()->GetEngine())->modifiedAnnotations = false;
    gDontSaveSettings = true;
}

// The zoom toggle goes from a numeric zoom to fit page, then fit width, fit
// content and back to fit page.
TEST_F(CommandDispatchTest, TheZoomToggleCyclesThroughTheFits) {
    MainWindow* win = Load(MakeTestPdf("tessary-cmd-toggle-zoom.pdf", 2));
    ASSERT_NE(nullptr, win);
    EXPECT_EQ(kDone, Send(win, CmdZoom125));
    for (float next : {kZoomFitPage, kZoomFitWidth, kZoomFitContent, kZoomFitPage}) {
        EXPECT_EQ(kDone, Send(win, CmdToggleZoom));
        EXPECT_EQ(next, win->ctrl->GetZoomVirtual(false));
    }
}

// What a shell shortcut holds: its target, arguments, description and icon.
struct ShortcutFacts {
    std::string target, args, description;
    int icon = -1;
};

static bool ReadShortcut(const std::string& lnk, ShortcutFacts* facts) {
    CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&link))) {
        return false;
    }
    IPersistFile* file = nullptr;
    bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file));
    ok = ok && SUCCEEDED(file->Load(ToWStrTemp(lnk.c_str()), STGM_READ));
    WCHAR buf[2048] = {};
    if (ok && SUCCEEDED(link->GetPath(buf, dimof(buf), nullptr, 0))) {
        facts->target = ToUtf8Temp(buf);
    }
    if (ok && SUCCEEDED(link->GetArguments(buf, dimof(buf)))) {
        facts->args = ToUtf8Temp(buf);
    }
    if (ok && SUCCEEDED(link->GetDescription(buf, dimof(buf)))) {
        facts->description = ToUtf8Temp(buf);
    }
    int icon = -1;
    if (ok && SUCCEEDED(link->GetIconLocation(buf, dimof(buf), &icon))) {
        facts->icon = icon;
    }
    if (file) {
        file->Release();
    }
    link->Release();
    return ok;
}

// A bookmark shortcut is saved under the name typed in the save dialog, with
// ".lnk" added, and starts this program on the document at the page, view,
// zoom and place shown.
TEST_F(CommandDispatchTest, ABookmarkShortcutReopensThePageShown) {
    std::string pdf = MakeTestPdf("tessary-cmd-shortcut.pdf", 3);
    MainWindow* win = Load(pdf);
    ASSERT_NE(nullptr, win);
    EXPECT_EQ(kDone, Send(win, CmdZoomFitWidth));
    EXPECT_EQ(kDone, Send(win, CmdGoToNextPage));
    ASSERT_EQ(2, win->ctrl->CurrentPageNo());
    std::string typed = TempPdfPath("tessary-cmd-bookmark");
    std::string lnk = typed + ".lnk";
    DeleteFileA(lnk.c_str());
    files.push_back(lnk);
    std::string suggested;
    DialogAnswerer save(L"Save As", [&](HWND dlg) {
        // the name box of the system's save dialog
        HWND name = GetDlgItem(dlg, 0x47c);
        suggested = WindowTextUtf8(name);
        SetWindowTextW(name, ToWStrTemp(typed.c_str()));
        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    // the system's dialog moves the current folder to where it saved: the
    // test's relative paths need it back
    WCHAR cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(dimof(cwd), cwd);
    EXPECT_EQ(kDone, Send(win, CmdCreateShortcutToFile));
    SetCurrentDirectoryW(cwd);
    ASSERT_TRUE(save.Join());
    EXPECT_EQ("tessary-cmd-shortcut", suggested) << "the file name without its extension";
    ShortcutFacts facts;
    ASSERT_TRUE(ReadShortcut(lnk, &facts)) << lnk;
    EXPECT_TRUE(path::IsSame(facts.target.c_str(), GetExePathTemp())) << facts.target;
    std::string expectStart = "\"" + std::string(win->ctrl->FilePath()) + "\" -page 2 -view \"";
    EXPECT_TRUE(str::StartsWith(facts.args.c_str(), expectStart.c_str())) << facts.args;
    EXPECT_NE(std::string::npos, facts.args.find("\" -zoom fitwidth -scroll ")) << facts.args;
    EXPECT_EQ("Bookmark shortcut to page 2 of " + std::string(win->ctrl->FilePath()), facts.description);
    EXPECT_EQ(1, facts.icon);
    // the program's own command line reads it back as that view
    Flags flags;
    ParseFlags(ToWStrTemp(("tessary.exe " + facts.args).c_str()), flags);
    ASSERT_EQ(1, flags.fileNames.Size());
    EXPECT_TRUE(path::IsSame(flags.fileNames[0], win->ctrl->FilePath()));
    EXPECT_EQ(2, flags.pageNumber);
    EXPECT_EQ(win->ctrl->GetDisplayMode(), flags.startView);
    EXPECT_EQ(kZoomFitWidth, flags.startZoom);
    DeleteFlags(flags);
}

// The filters of the Open dialog's list of file types, read as the dialog
// shows them; the dialog is cancelled.
static std::vector<std::string> OpenDialogFilters(MainWindow* win) {
    std::vector<std::string> filters;
    DialogAnswerer cancel(L"Open", [&filters](HWND dlg) {
        HWND types = GetDlgItem(dlg, 0x470);
        int n = (int)SendMessageW(types, CB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            WCHAR buf[256] = {};
            if (SendMessageW(types, CB_GETLBTEXTLEN, i, 0) < 256) {
                SendMessageW(types, CB_GETLBTEXT, i, (LPARAM)buf);
            }
            filters.push_back(ToUtf8Temp(buf));
        }
        PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    // the dialog makes the folder it opens in (the last one a file dialog
    // used) the current one: the test's relative paths need theirs back
    WCHAR cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(dimof(cwd), cwd);
    SendMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(CmdOpenFile, 0), 0);
    SetCurrentDirectoryW(cwd);
    EXPECT_EQ(kRefused, LastCommandResult());
    EXPECT_TRUE(cancel.Join());
    return filters;
}

// The dialog's list of kinds, in its order: no DjVu or Mobi row (no engine
// here opens those files), and PostScript only through an installed
// Ghostscript, whose files then open in the window.
TEST_F(CommandDispatchTest, OpenFileDialogListsItsKindsInOrderAndCancelledLoadsNothing) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    WCHAR oldPath[32768] = {};
    GetEnvironmentVariableW(L"PATH", oldPath, 32768);
    SetEnvironmentVariableW(L"PATH", L"");
    std::vector<std::string> filters = OpenDialogFilters(win);
    EXPECT_FALSE(win->IsDocLoaded());
    auto listed = [](bool withPs) {
        std::vector<std::string> rows = {"All supported documents", "PDF documents", "XPS documents"};
        if (withPs) {
            rows.push_back("Postscript documents");
        }
        for (const char* row : {"Comic books", "CHM documents", "SVG documents", "EPUB ebooks",
                                "FictionBook documents", "PalmDoc documents", "Images", "Text documents",
                                "All files"}) {
            rows.push_back(row);
        }
        return rows;
    };
    EXPECT_EQ(listed(false), filters);

    // the stand-in Ghostscript converts to a PDF of one page
    std::wstring gsDir = HelperProgramPath(L"gs");
    SetEnvironmentVariableW(L"PATH", gsDir.c_str());
    filters = OpenDialogFilters(win);
    EXPECT_EQ(listed(true), filters);
    LoadArgs args(FixturePath("ps/doc.ps").c_str(), win);
    MainWindow* shown = LoadDocument(&args);
    SetEnvironmentVariableW(L"PATH", oldPath);
    ASSERT_EQ(win, shown);
    ASSERT_TRUE(win->IsDocLoaded());
    EXPECT_EQ(kindEnginePostScript, win->AsFixed()->GetEngineKind());
    EXPECT_EQ(1, win->ctrl->PageCount());
}

// The real program: Debug: Download Symbols says in its box whether symbols
// are at hand (a .pdb named like the program beside it), or that the
// download failed (this build has no symbol server to fetch them from).
TEST(CommandDispatchProcess, DownloadSymbolsTellsTheOutcomeInABox) {
    std::string doc = TempPdfPath("tessary-cmd-symbols.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"one"}}));
    struct Case {
        bool withSymbols;
        const char* said;
    } cases[] = {
        {false, "Failed to download symbols"},
        {true, "Symbols were already downloaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // a copy of the program of its own, its data folder beside it
        TempFolder exeDir;
        std::wstring exe = exeDir.dir + L"\\Tessary.exe";
        ASSERT_TRUE(CopyFileW(ViewerExePath().c_str(), exe.c_str(), TRUE));
        if (c.withSymbols) {
            ASSERT_TRUE(file::WriteFile(exeDir.Utf8(L"Tessary.pdb").c_str(), ByteSlice("symbols")));
        }
        ChildProcess viewer;
        ASSERT_TRUE(viewer.Start(exe, L"\"" + std::wstring(doc.begin(), doc.end()) + L"\""));
        HWND frame = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            frame = FindProcessWindow(viewer.pi.dwProcessId, kFrameClassName);
            return frame && GetPropW(frame, kPagePaintedProp) != nullptr;
        }));
        std::string said;
        DialogAnswerer box(L"Downloading symbols", [&](HWND dlg) {
            said = MessageBoxText(dlg);
            PostMessageW(dlg, WM_COMMAND, IDOK, 0);
        });
        PostMessageW(frame, WM_COMMAND, CmdDebugDownloadSymbols, 0);
        EXPECT_TRUE(box.Join());
        EXPECT_EQ(c.said, said);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(viewer.WaitForExit(kUiWaitMs, &exitCode));
    }
    DeleteFileA(doc.c_str());
}
