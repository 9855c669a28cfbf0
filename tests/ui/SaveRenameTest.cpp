// Save as, rename and saving annotations on a real frame with generated
// PDFs; the save dialog and the questions are answered through their seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../FileFaults.h"
#include "../TableCases.h"
#include "../TestFixtures.h"
#include "../engines/AnnotationEdits.h"
#include "../view/PdfReadBack.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "UiCommandTestUtil.h"
#include "base/RenderedBitmap.h"
#include "base/TempFolder.h"
#include "view/Thumbnails.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/File.h"
#include "base/FileWatcher.h"
#include "base/Path.h"
#include "engines/EngineCreate.h"
#include "base/Str.h"
#include "base/StrUtil.h"
#include "base/UITask.h"
#include "engines/EngineMupdf.h"
#include "view/Annotations.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/Commands.h"
#include "ui/notifications/Notifications.h"
#include "ui/services/SaveRename.h"

#include <commctrl.h>

namespace {

// what the fake save dialog answers (empty: Cancel) and what it was asked
std::string gDialogAnswer;
int gDialogCalls = 0;
std::string gDialogTitle;
std::string gDialogSuggested;
int gOverwriteAsked = 0;
bool gOverwriteAnswer = false;

char* FakeSaveDialog(const SaveDialogArgs& args) {
    gDialogCalls++;
    gDialogTitle = args.title ? args.title : "";
    gDialogSuggested = args.suggested ? args.suggested : "";
    return gDialogAnswer.empty() ? nullptr : str::Dup(gDialogAnswer.c_str());
}

bool FakeConfirmOverwrite(HWND, const char*) {
    gOverwriteAsked++;
    return gOverwriteAnswer;
}

std::string gWarning;
void RecordWarning(HWND, const char* msg) {
    gWarning = msg;
}

std::string ReadAll(const std::string& path) {
    ByteSlice d = file::ReadFile(path.c_str());
    std::string s(d.d ? (const char*)d.d : "", d.size);
    free(d.d);
    return s;
}

class SaveRenameTest : public DocWindowTest {
  protected:
    char* (*prevDialog)(const SaveDialogArgs&) = nullptr;
    bool (*prevOverwrite)(HWND, const char*) = nullptr;
    void (*prevWarning)(HWND, const char*) = nullptr;

    void SetUp() override {
        EnsureDefaultPolicies();
        gDontSaveSettings = true;
        prevDialog = gShowSaveDialog;
        prevOverwrite = gConfirmOverwrite;
        prevWarning = gShowWarningBox;
        gShowSaveDialog = FakeSaveDialog;
        gConfirmOverwrite = FakeConfirmOverwrite;
        gShowWarningBox = RecordWarning;
        gDialogAnswer.clear();
        gDialogCalls = 0;
        gOverwriteAsked = 0;
        gOverwriteAnswer = false;
        gWarning.clear();
    }

    void TearDown() override {
        ForgetUnsavedAnnotations();
        DocWindowTest::TearDown();
        gShowSaveDialog = prevDialog;
        gConfirmOverwrite = prevOverwrite;
        gShowWarningBox = prevWarning;
        gDontSaveSettings = false;
    }

    std::string Doc(const char* name, int pages = 2) {
        std::vector<std::string> lines;
        for (int i = 0; i < pages; i++) {
            lines.push_back("Words on a page");
        }
        return WriteDoc(name, lines);
    }

    // a path the test removes afterwards
    std::string Scratch(const char* name) {
        std::string p = TempPdfPath(name);
        DeleteFileA(p.c_str());
        files.push_back(p);
        return p;
    }

    static CmdResult Send(MainWindow* win, int id) {
        SendMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        return LastCommandResult();
    }

    static Annotation* AddNote(MainWindow* win) {
        AnnotCreateArgs args;
        args.type = 0; // a text note
        return EngineMupdfCreateAnnotation(win->AsFixed()->GetEngine(), 1, PointF(100, 100), &args);
    }

    static FileState* AddHistory(const std::string& path, bool pinned, int openCount) {
        FileState* fs = NewFileState(path.c_str());
        fs->IsPinned = pinned;
        fs->OpenCount = openCount;
        gFileHistory.Append(fs);
        return fs;
    }

    static FileState* FindEntry(const std::string& path) {
        for (FileState* fs : *gFileHistory.States()) {
            if (fs->FilePath && (str::EqI(fs->FilePath, path.c_str()) || path::IsSame(fs->FilePath, path.c_str()))) {
                return fs;
            }
        }
        return nullptr;
    }

    static void DropHistory(const std::string& path) {
        while (FileState* fs = FindEntry(path)) {
            gFileHistory.Remove(fs);
            DeleteFileState(fs);
        }
    }
};

} // namespace

TEST_F(SaveRenameTest, SaveAsCopiesAndNeverOverwritesUnasked) {
    std::string src = Doc("tessary-save-src.pdf");
    MainWindow* win = Load(src);
    ASSERT_NE(nullptr, win);
    std::string srcBytes = ReadAll(src);

    // cancelled: nothing happens
    EXPECT_EQ(CmdResult::Refused, Send(win, CmdSaveAs));
    EXPECT_EQ(1, gDialogCalls);
    EXPECT_EQ("tessary-save-src", gDialogSuggested);

    // a read-only source gives a writable copy
    SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_READONLY);
    std::string copy = Scratch("tessary-save-copy.pdf");
    gDialogAnswer = copy;
    EXPECT_EQ(CmdResult::Done, Send(win, CmdSaveAs));
    SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(srcBytes, ReadAll(copy));
    EXPECT_FALSE(GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_READONLY);

    // onto the document itself: done, and nothing written, also when the
    // document is read-only (nothing is replaced)
    gDialogAnswer = src;
    EXPECT_EQ(CmdResult::Done, Send(win, CmdSaveAs));
    EXPECT_EQ(srcBytes, ReadAll(src));
    EXPECT_TRUE(gWarning.empty()) << gWarning;
    SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(CmdResult::Done, Send(win, CmdSaveAs));
    SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(srcBytes, ReadAll(src));
    EXPECT_TRUE(gWarning.empty()) << gWarning;

    // a name without the extension gets it after the dialog: an existing
    // file of that name is asked about again, and No keeps it
    std::string other = Doc("tessary-save-other.pdf", 1);
    std::string otherBytes = ReadAll(other);
    gDialogAnswer = other.substr(0, other.size() - 4);
    EXPECT_EQ(CmdResult::Refused, Send(win, CmdSaveAs));
    EXPECT_EQ(1, gOverwriteAsked);
    EXPECT_EQ(otherBytes, ReadAll(other));
    gOverwriteAnswer = true;
    EXPECT_EQ(CmdResult::Done, Send(win, CmdSaveAs));
    EXPECT_EQ(srcBytes, ReadAll(other));

    // a folder that does not exist: the failure is said, not hidden
    gDialogAnswer = src + ".missing-dir\\x.pdf";
    EXPECT_EQ(CmdResult::Refused, Send(win, CmdSaveAs));
    EXPECT_TRUE(str::StartsWith(gWarning.c_str(), "Failed to save a file")) << gWarning;
}

// A folder of images is saved as a new folder holding copies of its pages
TEST_F(SaveRenameTest, CtrlSOnAnImageFolderCopiesItsPagesIntoANewFolder) {
    MainWindow* win = Load(FixturePath("imgdir"));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(3, win->ctrl->PageCount());
    TempFolder out;
    std::string dst = out.Utf8(L"saved pages");
    gDialogAnswer = dst;
    ASSERT_TRUE(ForegroundFrame(win));
    Type({VK_CONTROL, 'S'});
    auto saved = [&] { return file::Exists((dst + "\\page10.jpg").c_str()); };
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return gDialogCalls == 1 && (saved() || !gWarning.empty()); }))
        << gDialogCalls;
    EXPECT_TRUE(gWarning.empty()) << gWarning;
    for (const char* name : {"page1.jpg", "page2.jpg", "page10.jpg"}) {
        EXPECT_TRUE(ReadAll(FixturePath("imgdir") + "\\" + name) == ReadAll(dst + "\\" + name)) << name;
    }
    EXPECT_FALSE(file::Exists((dst + "\\notes.txt").c_str()));
    EXPECT_FALSE(dir::Exists((dst + "\\sub").c_str()));

    // a folder that already holds one of the names keeps it, and the user
    // is told the save failed
    std::string busy = out.Utf8(L"busy");
    ASSERT_TRUE(dir::CreateAll(busy.c_str()));
    ASSERT_TRUE(file::WriteFile((busy + "\\page2.jpg").c_str(), ByteSlice((const u8*)"mine", 4)));
    gDialogAnswer = busy;
    Type({VK_CONTROL, 'S'});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return gDialogCalls == 2 && !gWarning.empty(); }));
    EXPECT_TRUE(str::StartsWith(gWarning.c_str(), "Failed to save a file")) << gWarning;
    EXPECT_EQ("mine", ReadAll(busy + "\\page2.jpg"));
}

TEST_F(SaveRenameTest, SaveAsWithUnsavedAnnotationsWritesThemToTheNewFile) {
    std::string src = Doc("tessary-save-annot.pdf");
    MainWindow* win = Load(src);
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, AddNote(win));
    std::string srcBytes = ReadAll(src);
    std::string dst = Scratch("tessary-save-annot-new.pdf");
    gDialogAnswer = dst;
    EXPECT_EQ(CmdResult::Done, Send(win, CmdSaveAs));
    EXPECT_EQ(srcBytes, ReadAll(src));
    EXPECT_NE(std::string::npos, ReadAll(dst).find("/Annots"));
    // the tab now shows the annotated file
    ASSERT_TRUE(win->IsDocLoaded());
    EXPECT_TRUE(path::IsSame(dst.c_str(), win->ctrl->FilePath()));
    EXPECT_FALSE(HasUnsavedAnnotations(win->CurrentTab()));
}

TEST_F(SaveRenameTest, RenameMovesTheFileAndItsHistoryEntry) {
    std::string src = Doc("tessary-rename-src.pdf");
    std::string dst = Scratch("tessary-rename-dst.pdf");
    MainWindow* win = Load(src);
    ASSERT_NE(nullptr, win);
    DropHistory(dst);
    // the target is in the history already: the entries merge
    AddHistory(dst, true, 5);
    FileState* mine = FindEntry(src);
    ASSERT_NE(nullptr, mine);
    mine->IsPinned = false;
    int openCount = mine->OpenCount;

    gDialogAnswer = dst;
    EXPECT_EQ(CmdResult::Done, Send(win, CmdRenameFile));
    EXPECT_EQ("Rename To", gDialogTitle);
    // the file moves on a thread of its own, then comes back into the tab
    ASSERT_TRUE(PumpUntil([&] { return win->IsDocLoaded() && path::IsSame(dst.c_str(), win->ctrl->FilePath()); }));
    EXPECT_FALSE(file::Exists(src.c_str()));
    EXPECT_TRUE(file::Exists(dst.c_str()));
    EXPECT_FALSE(str::StartsWith(win->ctrl->FilePath(), "\\\\?\\")) << win->ctrl->FilePath();
    EXPECT_EQ(nullptr, FindEntry(src));
    FileState* merged = FindEntry(dst);
    ASSERT_NE(nullptr, merged);
    EXPECT_TRUE(merged->IsPinned);
    EXPECT_GE(merged->OpenCount, openCount + 5);
    int entries = 0;
    for (FileState* fs : *gFileHistory.States()) {
        entries += fs->FilePath && path::IsSame(fs->FilePath, dst.c_str());
    }
    EXPECT_EQ(1, entries);
    DropHistory(dst);
}

// The failure is said over the tab of the file only: another tab of the
// window shows without it (also one the user went to while the file was
// being moved), and it is back with its tab.
TEST_F(SaveRenameTest, RenameFailureReloadsTheOldFileAndSaysSo) {
    bool useTabs = gGlobalPrefs->UseTabs;
    gGlobalPrefs->UseTabs = true;
    std::string other = Doc("tessary-rename-fail-other.pdf");
    std::string src = Doc("tessary-rename-fail.pdf");
    for (bool leftMeanwhile : {false, true}) {
        SCOPED_TRACE(leftMeanwhile ? "another tab shown during the move" : "its tab shown");
        MainWindow* win = Load(other);
        ASSERT_NE(nullptr, win);
        ASSERT_EQ(win, Load(src, win));
        ASSERT_EQ(2, win->TabCount());
        WindowTab* tab = win->CurrentTab();
        gDialogAnswer = src + ".no-such-dir\\renamed.pdf";
        Send(win, CmdRenameFile);
        if (leftMeanwhile) {
            // the move's end is a task of this thread: it comes after this
            TabsSelect(win, 0);
        }
        NotificationWnd* notice = nullptr;
        EXPECT_TRUE(PumpUntil([&] {
            notice = GetNotificationForGroup(win->hwndCanvas, kNotifGroupPersistentWarning);
            return notice != nullptr;
        }));
        EXPECT_TRUE(file::Exists(src.c_str()));
        ASSERT_TRUE(PumpUntil([&] { return tab->ctrl != nullptr; }));
        EXPECT_TRUE(path::IsSame(src.c_str(), tab->ctrl->FilePath()));
        ASSERT_NE(nullptr, notice);
        ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
        EXPECT_EQ(!leftMeanwhile, IsWindowVisible(notice->hwnd) != FALSE) << "as it came";
        struct Step {
            int tab;
            bool shown;
        } steps[] = {{1, true}, {0, false}, {1, true}};
        for (const Step& step : steps) {
            TabsSelect(win, step.tab);
            ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
            ASSERT_TRUE(NotificationExists(notice));
            EXPECT_EQ(step.shown, IsWindowVisible(notice->hwnd) != FALSE)
                << "over " << path::GetBaseNameNoFree(win->CurrentTab()->filePath);
        }
        DestroyWindow(win->hwndFrame);
    }
    gGlobalPrefs->UseTabs = useTabs;
    DropHistory(src);
    DropHistory(other);
}

// Another program holding the file (a virus scanner, a backup) makes the
// move wait, never the window: the command returns while the file is still
// held, and the file moves once it is let go.
TEST_F(SaveRenameTest, RenameWaitsForAHeldFileWithoutHoldingTheWindow) {
    std::string src = Doc("tessary-rename-held.pdf");
    std::string dst = Scratch("tessary-rename-held-dst.pdf");
    MainWindow* win = Load(src);
    ASSERT_NE(nullptr, win);
    HANDLE held = CreateFileA(src.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    gDialogAnswer = dst;
    EXPECT_EQ(CmdResult::Done, Send(win, CmdRenameFile));
    // the command is back while the file is held: the window answers
    EXPECT_TRUE(file::Exists(src.c_str()));
    CloseHandle(held);
    ASSERT_TRUE(PumpUntil([&] { return win->IsDocLoaded() && path::IsSame(dst.c_str(), win->ctrl->FilePath()); }));
    EXPECT_FALSE(file::Exists(src.c_str()));
    EXPECT_EQ(nullptr, GetNotificationForGroup(win->hwndCanvas, kNotifGroupPersistentWarning));
    DropHistory(dst);
}

TEST_F(SaveRenameTest, RenameAsksAboutUnsavedAnnotationsAndCancelStopsIt) {
    std::string src = Doc("tessary-rename-annot.pdf");
    MainWindow* win = Load(src);
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, AddNote(win));
    gDialogAnswer = Scratch("tessary-rename-annot-dst.pdf");
    DialogAnswerer cancel(L"Unsaved annotations",
                          [](HWND dlg) { SendMessageW(dlg, TDM_CLICK_BUTTON, IDCANCEL, 0); });
    EXPECT_EQ(CmdResult::Refused, Send(win, CmdRenameFile));
    ASSERT_TRUE(cancel.Join());
    EXPECT_EQ(0, gDialogCalls);
    EXPECT_TRUE(file::Exists(src.c_str()));
    EXPECT_TRUE(HasUnsavedAnnotations(win->CurrentTab()));
    DropHistory(src);
}

TEST_F(SaveRenameTest, HistoryEntriesAreRenamedByPathOnly) {
    // two documents of the same name in different folders
    std::string a = TempPdfPath("tessary-hist-a");
    std::string b = TempPdfPath("tessary-hist-b");
    std::string inA = a + "\\same.pdf";
    std::string inB = b + "\\same.pdf";
    DropHistory(inA);
    DropHistory(inB);
    AddHistory(inB, false, 3);
    RenameFileInHistory(inA.c_str(), (a + "\\new.pdf").c_str());
    EXPECT_NE(nullptr, FindEntry(inB));
    EXPECT_EQ(nullptr, FindEntry(a + "\\new.pdf"));
    DropHistory(inB);
}

void CountNotice(LONG* notices) {
    InterlockedIncrement(notices);
}

// The watcher's notice of our own save comes after the save has shown the
// saved file: it reloads nothing more. The next change by another program
// is reloaded.
TEST_F(SaveRenameTest, SavingAnnotationsToTheFileReloadsItOnce) {
    std::string src = Doc("tessary-annot-existing.pdf");
    MainWindow* win = Load(src);
    ASSERT_NE(nullptr, win);
    WindowTab* tab = win->CurrentTab();
    // nothing to save yet: refused, not a failed save
    EXPECT_EQ(CmdResult::Refused, Send(win, CmdSaveAnnotations));
    // subscribed after the tab: the watcher tells it right after the tab
    LONG notices = 0;
    WatchedFile* marker = FileWatcherSubscribe(src.c_str(), MkFnCallback(CountNotice, &notices));
    ASSERT_NE(nullptr, marker);
    ASSERT_NE(nullptr, AddNote(win));
    DocController* before = win->ctrl;
    EXPECT_EQ(CmdResult::Done, Send(win, CmdSaveAnnotations));
    EXPECT_NE(std::string::npos, ReadAll(src).find("/Annots"));
    ASSERT_TRUE(win->IsDocLoaded());
    DocController* saved = win->ctrl;
    EXPECT_NE(before, saved) << "the document is shown as saved";
    EXPECT_FALSE(HasUnsavedAnnotations(tab));

    // the notice of the save is delivered, and what it posted has run
    ASSERT_TRUE(PumpUntil([&] { return InterlockedCompareExchange(&notices, 0, 0) > 0; }));
    ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
    EXPECT_FALSE(tab->reloadOnFocus) << "our own save is reloaded again";
    EXPECT_EQ(saved, win->ctrl);

    // the next change made by someone else is not ignored
    ASSERT_TRUE(WriteTextPdf(src.c_str(), {{"changed 1"}, {"changed 2"}, {"changed 3"}}));
    EXPECT_TRUE(PumpUntil([&] { return win->ctrl && win->ctrl->PageCount() == 3; }));
    FileWatcherUnsubscribe(marker);
    DropHistory(src);
}

// large documents are read from their open file while shown
std::string LargePdf() {
    std::string content = "BT /F1 12 Tf 72 700 Td (Large) Tj ET\n";
    std::string padding(kMaxFileSizeReadWhole + 1024, 'x');
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Length " + std::to_string(padding.size()) + " >>\nstream\n" + padding + "\nendstream",
    };
    return AssemblePdf(objects);
}

// what a renderer does that still works on a document when it is closed:
// it lets go of the engine (and so of the file) in a UI task, later
void ReleaseEngineTask(EngineBase* engine) {
    engine->Release();
}

TEST_F(SaveRenameTest, SavingAnnotationsOverALargeDocumentWorks) {
    std::string src = WriteRaw("tessary-annot-large.pdf", LargePdf());
    MainWindow* win = Load(src);
    ASSERT_NE(nullptr, win);
    // with and without a renderer that still holds the document at the save
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "held by a renderer" : "not held");
        ASSERT_NE(nullptr, AddNote(win));
        if (held) {
            EngineBase* engine = win->AsFixed()->GetEngine();
            engine->AddRef();
            ASSERT_TRUE(uitask::Post(MkFnCallback(ReleaseEngineTask, engine), "TestReleaseEngine"));
        }
        EXPECT_EQ(CmdResult::Done, Send(win, CmdSaveAnnotations));
        EXPECT_GT(file::GetSize(src.c_str()), kMaxFileSizeReadWhole);
        ASSERT_TRUE(win->IsDocLoaded());
        EXPECT_TRUE(path::IsSame(src.c_str(), win->ctrl->FilePath())) << win->ctrl->FilePath();
        EXPECT_FALSE(HasUnsavedAnnotations(win->CurrentTab()));
    }
    // the saved file carries the notes, after the original bytes
    EXPECT_NE(std::string::npos, ReadAll(src).find("/Annots", kMaxFileSizeReadWhole));
    DropHistory(src);
}

TEST_F(SaveRenameTest, ClosingALargeDocumentSavesItsAnnotationsInPlace) {
    std::string src = WriteRaw("tessary-annot-large-close.pdf", LargePdf());
    MainWindow* win = Load(src);
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, AddNote(win));
    // the close asks; the answer is to save into the document itself
    DialogAnswerer save(L"Unsaved annotations", [](HWND dlg) { SendMessageW(dlg, TDM_CLICK_BUTTON, 101, 0); });
    CloseTab(win->CurrentTab(), false);
    ASSERT_TRUE(save.Join());
    EXPECT_NE(std::string::npos, ReadAll(src).find("/Annots", kMaxFileSizeReadWhole));
    DropHistory(src);
}

TEST_F(SaveRenameTest, SavingAnnotationsToANewFileShowsThatFile) {
    std::string src = Doc("tessary-annot-src.pdf");
    MainWindow* win = Load(src);
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, AddNote(win));
    std::string srcBytes = ReadAll(src);

    EXPECT_EQ(CmdResult::Refused, Send(win, CmdSaveAnnotationsNewFile));
    EXPECT_TRUE(HasUnsavedAnnotations(win->CurrentTab()));
    EXPECT_EQ(src, gDialogSuggested);

    std::string dst = Scratch("tessary-annot-dst.pdf");
    gDialogAnswer = dst;
    EXPECT_EQ(CmdResult::Done, Send(win, CmdSaveAnnotationsNewFile));
    EXPECT_EQ(srcBytes, ReadAll(src));
    ASSERT_TRUE(win->IsDocLoaded());
    EXPECT_TRUE(path::IsSame(dst.c_str(), win->ctrl->FilePath()));
    EXPECT_FALSE(HasUnsavedAnnotations(win->CurrentTab()));
    EXPECT_NE(nullptr, FindEntry(dst));
    DropHistory(dst);
    DropHistory(src);
}

// The user highlights every page; the save fails because another program
// holds the file (without sharing, or sharing reading only, as another
// viewer does) or because it is read-only: the file stays as it was and the
// highlights stay unsaved. Once the file is let go the next save writes a
// file MuPDF opens without repair, and the reload shows every page and every
// highlight. One document goes through the three in turn, so a failure
// after a successful save is covered too.
TEST_F(SaveRenameTest, AFailedSaveOfHighlightsLeavesTheNextSaveWhole) {
    constexpr int kPages = 5;
    std::string src = Doc("tessary-annot-held.pdf", kPages);
    MainWindow* win = Load(src);
    ASSERT_NE(nullptr, win);
    struct Hold {
        FileHoldKind kind;
        const char* name;
    } holds[] = {
        {FileHoldKind::WithoutSharing, "held without sharing"},
        {FileHoldKind::ByReader, "held by a reader"},
        {FileHoldKind::ReadOnly, "read-only"},
    };
    int highlights = 0;
    for (const Hold& h : holds) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(CmdResult::Done, Send(win, CmdSelectAll));
        EXPECT_EQ(CmdResult::Done, Send(win, CmdCreateAnnotHighlight));
        highlights += kPages;
        ASSERT_TRUE(PumpUntil([&] { return AnnotationCount(win) == highlights; })) << AnnotationCount(win);
        std::string before = ReadAll(src);

        HeldFile hold(src, h.kind);
        Send(win, CmdSaveAnnotations);
        NotificationWnd* notice = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            notice = GetNotificationForGroup(win->hwndCanvas, kNotifGroupPersistentWarning);
            return notice != nullptr;
        }));
        hold.Release();
        RemoveNotification(notice);
        EXPECT_EQ(before, ReadAll(src));
        ASSERT_TRUE(win->IsDocLoaded());
        EXPECT_TRUE(HasUnsavedAnnotations(win->CurrentTab()));

        EXPECT_EQ(CmdResult::Done, Send(win, CmdSaveAnnotations));
        // the file as the next open reads it; one that is not whole would
        // not load again
        ASSERT_TRUE(ExpectOpensWhole(src, kPages, highlights));
        ASSERT_TRUE(PumpUntil([&] { return win->IsDocLoaded() && !HasUnsavedAnnotations(win->CurrentTab()); }));
        EXPECT_EQ(nullptr, GetNotificationForGroup(win->hwndCanvas, kNotifGroupPersistentWarning));
        EXPECT_EQ(kPages, win->ctrl->PageCount());
        EXPECT_EQ(highlights, AnnotationCount(win));
    }
    DropHistory(src);
}

namespace {

// a file's bytes, or that there is none (a folder: its page names)
std::string Snapshot(const std::string& path) {
    if (dir::Exists(path.c_str())) {
        std::string names = "folder:";
        for (const char* name : {"page1.jpg", "page2.jpg", "page10.jpg"}) {
            names += file::Exists((path + "\\" + name).c_str()) ? name : "-";
        }
        return names;
    }
    return file::Exists(path.c_str()) ? "file:" + ReadAll(path) : "none";
}

// the fatal failures of the running test so far
int FatalFailures() {
    const testing::TestResult* r = testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < r->total_part_count(); i++) {
        n += r->GetTestPartResult(i).fatally_failed() ? 1 : 0;
    }
    return n;
}

} // namespace

// Every writer of what the user gave - annotations saved into the file,
// written whole and into a new file, Save As of a file and of a folder of
// images, rename, the settings file, a thumbnail - fails at each of its
// steps and for each cause that can stop it there: what it writes over
// stays as it was, nothing is left beside it, and once the cause is gone
// the same writer succeeds. A PDF written then opens in MuPDF without
// repair and in the program with every page and annotation. The writers the
// user reaches through the window are driven by the frame's commands.
TEST_F(SaveRenameTest, EveryWriterFailedAtAnyStepSavesWholeNextTime) {
    static constexpr int kPages = 3;
    struct Case {
        MainWindow* win = nullptr;
        std::string src;
        std::string target;
        int annotations = 0;
        std::string expected; // a copy's bytes
    };
    struct Writer {
        const char* name;
        // the steps this writer has (a move has no temporary file); every
        // hold of another program is tried at its replace step
        std::vector<file::WriteStep> steps;
        std::function<void(Case&)> prepare;
        // true when the writer says it saved
        std::function<bool(Case&)> run;
        // the saved target, read back
        std::function<void(Case&)> check;
    };
    using S = file::WriteStep;
    // the history entry of the thumbnail being written
    FileState* thumbState = nullptr;
    const std::vector<S> allSteps = {S::TempMade, S::Written, S::Flushed, S::Replaced};

    auto highlightAll = [&](Case& c) {
        ASSERT_NE(nullptr, c.win);
        Send(c.win, CmdSelectAll);
        Send(c.win, CmdCreateAnnotHighlight);
        c.annotations = kPages;
        ASSERT_TRUE(PumpUntil([&] { return AnnotationCount(c.win) == kPages; }));
    };
    auto saveAnnotations = [&](int cmd) {
        return [cmd](Case& c) {
            if (file::gWriteFailsAtForTesting == file::WriteStep::Written) {
                // the disk fills up as the update's cross-reference section
                // is written, once MuPDF has written all else
                file::gWriteFailsAtForTesting = file::WriteStep::None;
                gSaveFailAfterBytesForTesting = SizeOfNextSave(AsEngineMupdf(c.win->AsFixed()->GetEngine())) - 1;
            }
            Send(c.win, cmd);
            gSaveFailAfterBytesForTesting = -1;
            PumpUntilQueuedUiTasksRan();
            return c.win->IsDocLoaded() && !HasUnsavedAnnotations(c.win->CurrentTab());
        };
    };
    auto checkPdf = [&](Case& c) {
        EXPECT_TRUE(ExpectOpensWhole(c.target, kPages, c.annotations));
        if (!c.expected.empty()) {
            EXPECT_TRUE(c.expected == ReadAll(c.target)) << "not a copy";
        }
        // and in the program, shown in the tab or opened anew
        MainWindow* win = c.win;
        if (!win->IsDocLoaded() || !path::IsSame(c.target.c_str(), win->ctrl->FilePath())) {
            ASSERT_EQ(win, Load(c.target, win));
        }
        ASSERT_TRUE(win->IsDocLoaded());
        EXPECT_TRUE(path::IsSame(c.target.c_str(), win->ctrl->FilePath())) << win->ctrl->FilePath();
        EXPECT_EQ(kPages, win->ctrl->PageCount());
        EXPECT_EQ(c.annotations, AnnotationCount(win));
    };
    auto docInTab = [this](bool repaired) {
        return [this, repaired](Case& c) {
            std::string pdf = MakeTextPdf({{"Words on a page"}, {"Words on a page"}, {"Words on a page"}});
            if (repaired) {
                // its startxref points nowhere: MuPDF repairs it on opening
                // and can only write it whole
                pdf = pdf.substr(0, pdf.rfind("startxref\n")) + "startxref\n9\n%%EOF\n";
            }
            c.src = WriteRaw("tessary-writer-src.pdf", pdf);
            c.win = Load(c.src);
        };
    };
    auto otherFile = [&](Case& c) {
        // a file the user chose to write over
        c.target = Doc("tessary-writer-dst.pdf", 1);
        gDialogAnswer = c.target;
    };

    const Writer writers[] = {
        {"annotations into the file", allSteps,
         [&](Case& c) {
             docInTab(false)(c);
             highlightAll(c);
             c.target = c.src;
         },
         saveAnnotations(CmdSaveAnnotations), checkPdf},
        {"annotations into the file, written whole", allSteps,
         [&](Case& c) {
             docInTab(true)(c);
             highlightAll(c);
             c.target = c.src;
         },
         saveAnnotations(CmdSaveAnnotations), checkPdf},
        {"annotations into a new file", allSteps,
         [&](Case& c) {
             docInTab(false)(c);
             highlightAll(c);
             otherFile(c);
         },
         saveAnnotations(CmdSaveAnnotationsNewFile), checkPdf},
        {"Save As", {S::TempMade, S::Written, S::Replaced},
         [&](Case& c) {
             docInTab(false)(c);
             otherFile(c);
             c.expected = ReadAll(c.src);
         },
         [&](Case& c) { return Send(c.win, CmdSaveAs) == CmdResult::Done; }, checkPdf},
        {"rename", {S::Replaced},
         [&](Case& c) {
             docInTab(false)(c);
             otherFile(c);
             c.expected = ReadAll(c.src);
         },
         [&](Case& c) {
             if (Send(c.win, CmdRenameFile) != CmdResult::Done) {
                 return false;
             }
             // the move runs on a thread of its own; the file comes back
             // into the tab under one name or the other
             EXPECT_TRUE(PumpUntil([&] { return c.win->IsDocLoaded(); }));
             return c.win->IsDocLoaded() && path::IsSame(c.target.c_str(), c.win->ctrl->FilePath());
         },
         [&](Case& c) {
             EXPECT_FALSE(file::Exists(c.src.c_str()));
             checkPdf(c);
         }},
        {"Save As of a folder of images", {S::Written},
         [&](Case& c) {
             c.win = Load(FixturePath("imgdir"));
             c.target = TempPdfPath("tessary-writer-pages");
             dir::RemoveAll(c.target.c_str());
             gDialogAnswer = c.target;
             // the disk fills up at the second page
             file::gWriteStepPassesForTesting = 1;
         },
         [&](Case& c) { return Send(c.win, CmdSaveAs) == CmdResult::Done; },
         [&](Case& c) {
             for (const char* name : {"page1.jpg", "page2.jpg", "page10.jpg"}) {
                 EXPECT_TRUE(ReadAll(FixturePath("imgdir") + "\\" + name) == ReadAll(c.target + "\\" + name))
                     << name;
             }
             dir::RemoveAll(c.target.c_str());
         }},
        {"settings file", allSteps,
         [&](Case& c) {
             gDontSaveSettings = false;
             c.target = GetSettingsPathTemp();
             ASSERT_TRUE(SaveSettings());
             gGlobalPrefs->ShowToolbar = !gGlobalPrefs->ShowToolbar;
         },
         [&](Case&) { return SaveSettings(); },
         [&](Case& c) {
             const char* line = gGlobalPrefs->ShowToolbar ? "ShowToolbar = true" : "ShowToolbar = false";
             EXPECT_NE(std::string::npos, ReadAll(c.target).find(line));
             gGlobalPrefs->ShowToolbar = !gGlobalPrefs->ShowToolbar;
             EXPECT_TRUE(SaveSettings());
             gDontSaveSettings = true;
         }},
        {"thumbnail", allSteps,
         [&](Case& c) {
             c.src = Doc("tessary-writer-thumb.pdf");
             FileState* fs = NewFileState(c.src.c_str());
             fs->thumbnail = new RenderedBitmap(CreateBitmap(8, 8, 1, 32, nullptr), Size(8, 8));
             c.target = GetThumbnailPath(c.src.c_str());
             // an older thumbnail is there to be replaced
             ASSERT_TRUE(SaveThumbnail(fs));
             ASSERT_TRUE(file::WriteFile(c.target.c_str(), ByteSlice((const u8*)"older", 5)));
             thumbState = fs;
         },
         [&](Case&) { return SaveThumbnail(thumbState); },
         [&](Case& c) {
             EXPECT_TRUE(file::StartsWith(c.target.c_str(), "\x89PNG"));
             DeleteThumbnail(thumbState);
             DeleteFileState(thumbState);
             thumbState = nullptr;
         }},
    };

    for (const Writer& w : writers) {
        for (const WriteFault& f : kWriteFaults) {
            if (std::find(w.steps.begin(), w.steps.end(), f.step) == w.steps.end()) {
                continue;
            }
            RunTableCase(std::string(w.name) + " / " + f.name, 120000, [&] {
                Case c;
                int fatal = FatalFailures();
                w.prepare(c);
                ASSERT_EQ(fatal, FatalFailures()) << "not prepared";
                std::string before = Snapshot(c.target);
                bool saved = false;
                {
                    HeldFile hold(c.target, f.hold);
                    if (f.hold == FileHoldKind::None) {
                        file::gWriteFailsAtForTesting = f.step;
                    }
                    saved = w.run(c);
                    file::gWriteFailsAtForTesting = file::WriteStep::None;
                    file::gWriteStepPassesForTesting = 0;
                }
                EXPECT_FALSE(saved) << "the fault did not stop it";
                EXPECT_TRUE(before == Snapshot(c.target)) << "what it writes over changed";
                EXPECT_EQ(0, CountFilesBeside(c.target)) << "a temporary file is left";
                if (c.win && c.annotations > 0) {
                    ASSERT_TRUE(c.win->IsDocLoaded());
                    EXPECT_TRUE(HasUnsavedAnnotations(c.win->CurrentTab()));
                    EXPECT_EQ(c.annotations, AnnotationCount(c.win));
                }
                if (c.win) {
                    RemoveNotificationsForCanvas(c.win->hwndCanvas);
                }

                ASSERT_TRUE(w.run(c)) << "the save after the fault failed";
                w.check(c);
                if (c.win) {
                    ForgetUnsavedAnnotations();
                    DestroyWindow(c.win->hwndFrame);
                }
                DropHistory(c.src);
                DropHistory(c.target);
            });
        }
    }
}

TEST_F(SaveRenameTest, FileTypeDescriptionsGoByTheFileName) {
    struct Case {
        const char* path;
        Kind engine;
        const char* desc;
    } cases[] = {
        {"C:\\d\\a.pdf", kindEngineMupdf, "PDF documents"},
        {"C:\\d\\a.xps", kindEngineMupdf, "XPS documents"},
        {"C:\\d\\a.epub", kindEngineMupdf, "EPUB ebooks"},
        {"C:\\d\\a.fb2", kindEngineMupdf, "FictionBook documents"},
        {"C:\\d\\a.cbz", kindEngineComicBooks, "Comic books"},
        {"C:\\d\\a.png", kindEngineImage, "Image files (*.png)"},
        {"C:\\d\\a.djvu", kindEngineDjVu, "DjVu documents"},
        {"C:\\d\\noext", kindEngineTxt, "Text documents"},
    };
    for (const Case& c : cases) {
        Str out;
        EXPECT_TRUE(FileTypeDescriptionFor(c.path, c.engine, out)) << c.path;
        EXPECT_STREQ(c.desc, out.Get()) << c.path;
    }
    Str none;
    EXPECT_FALSE(FileTypeDescriptionFor("C:\\d\\images", kindEngineImageDir, none));
}

TEST_F(SaveRenameTest, NeverWritesOverAReadOnlyFileOrOneWithATemporaryName) {
    std::string src = Doc("tessary-tmp-src.pdf");
    MainWindow* win = Load(src);
    ASSERT_NE(nullptr, win);
    std::string srcBytes = ReadAll(src);

    // a read-only target is refused, and the user is told why
    std::string ro = Doc("tessary-tmp-readonly.pdf", 1);
    std::string roBytes = ReadAll(ro);
    SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY);
    for (int cmd : {(int)CmdSaveAs, (int)CmdRenameFile}) {
        SCOPED_TRACE(cmd);
        gWarning.clear();
        gDialogAnswer = ro;
        EXPECT_EQ(CmdResult::Refused, Send(win, cmd));
        EXPECT_EQ(roBytes, ReadAll(ro));
        EXPECT_NE(std::string::npos, gWarning.find("read-only")) << gWarning;
        EXPECT_EQ(srcBytes, ReadAll(src));
    }
    SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_NORMAL);

    // files that have the names the temporary files would get first stay
    // as they are through a save as and a save of annotations
    std::string dst = Scratch("tessary-tmp-dst.pdf");
    unsigned pid = (unsigned)GetCurrentProcessId();
    std::vector<std::string> planted;
    for (const std::string& target : {src, dst}) {
        for (unsigned n = 0; n < kFileBesideAttempts / 2; n++) {
            planted.push_back(target + ".saving-" + str::FormatTemp("%x-%x", pid, n) + ".tmp");
        }
    }
    for (const std::string& p : planted) {
        ASSERT_TRUE(file::WriteFile(p.c_str(), ByteSlice((const u8*)"planted", 7)));
        files.push_back(p);
    }
    gDialogAnswer = dst;
    EXPECT_EQ(CmdResult::Done, Send(win, CmdSaveAs));
    EXPECT_EQ(srcBytes, ReadAll(dst));
    ASSERT_NE(nullptr, AddNote(win));
    EXPECT_EQ(CmdResult::Done, Send(win, CmdSaveAnnotations));
    EXPECT_NE(std::string::npos, ReadAll(src).find("/Annots"));
    for (const std::string& p : planted) {
        EXPECT_EQ("planted", ReadAll(p)) << p;
    }
    DropHistory(src);
}

// A save of annotations over a read-only document fails and says so, naming
// the file once, whether saved in place (Ctrl+Shift+S) or by choosing the
// document itself as the new file.
TEST_F(SaveRenameTest, AFailedSaveOverAReadOnlyFileNamesItOnce) {
    std::string src = Doc("tessary-annot-readonly.pdf", 1);
    MainWindow* win = Load(src);
    ASSERT_NE(nullptr, win);
    for (int cmd : {(int)CmdSaveAnnotations, (int)CmdSaveAnnotationsNewFile}) {
        SCOPED_TRACE(cmd);
        ASSERT_NE(nullptr, AddNote(win));
        SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_READONLY);
        gDialogAnswer = src;
        Send(win, cmd);
        SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::vector<std::string> said = ChildTextsStartingWith(win->hwndCanvas, "Saving of ");
        ASSERT_EQ(said.size(), 1u);
        const std::string& msg = said[0];
        size_t first = msg.find(src);
        ASSERT_NE(first, std::string::npos) << msg;
        EXPECT_EQ(msg.find(src, first + 1), std::string::npos) << msg;
        EXPECT_EQ(msg.find("''"), std::string::npos) << msg;
        EXPECT_NE(msg.find("read-only"), std::string::npos) << msg;
        RemoveNotificationsForGroup(win->hwndCanvas, kNotifGroupPersistentWarning);
    }
}
