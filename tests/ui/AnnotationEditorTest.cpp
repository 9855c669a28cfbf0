// The annotation editor on a real frame: driven through its own controls'
// messages, saving into the file and reading the change back from a fresh
// load, and its end with its close button, its tab and its frame.
#include "../base/ReportWatch.h"
#include "CanvasInputTestUtil.h"
#include "DialogTestUtil.h"
#include "DocWindowTest.h"
#include "HeldDocument.h"
#include "KeyboardInput.h"
#include "PrintTestUtil.h"

#include "engines/EngineCreate.h"
#include "toolkit/ButtonCtrl.h"
#include "toolkit/DropDownCtrl.h"
#include "toolkit/EditCtrl.h"
#include "toolkit/ListBoxCtrl.h"
#include "toolkit/StaticCtrl.h"
#include "toolkit/TrackbarCtrl.h"
#include "view/Annotations.h"
#include "ui/annotations/EditAnnotations.h"
#include "ui/annotations/EditAnnotationsWindow.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/Commands.h"
#include "ui/commands/CustomCommands.h"
#include "ui/notifications/Notifications.h"
#include "ui/services/SaveRename.h"
#include "ui/services/DocumentWork.h"
#include "ui/toolbar/Toolbar.h"
#include "base/Dpi.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/UITask.h"

#include <windowsx.h>

#include <atomic>

namespace {

constexpr AnnotationType kSquare = 4;
constexpr AnnotationType kText = 0;
constexpr AnnotationType kFreeText = 2;

// one page with the given annotation dictionaries
std::string PdfWithAnnots(const std::vector<std::string>& annots) {
    std::string content = "BT /F1 12 Tf 50 740 Td (Annotated) Tj ET\n";
    std::string refs;
    for (size_t i = 0; i < annots.size(); i++) {
        refs += std::to_string(6 + i) + " 0 R ";
    }
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 5 0 R /Annots [" + refs + "] >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    objs.insert(objs.end(), annots.begin(), annots.end());
    return AssemblePdf(objs);
}

// a red square that has contents, an author and a date, and a note whose
// date lies beyond what the C library converts
std::string AnnotatedPdf() {
    return PdfWithAnnots({
        "<< /Type /Annot /Subtype /Square /Rect [100 500 300 700] /C [1 0 0] /Contents (old text) "
        "/T (Ann) /M (D:20240131120000Z) >>",
        "<< /Type /Annot /Subtype /Text /Rect [400 100 420 120] /Contents (note) /M (D:40000101000000Z) >>",
    });
}

std::wstring TextOf(HWND hwnd) {
    wchar_t buf[256] = {};
    GetWindowTextW(hwnd, buf, 256);
    return buf;
}

bool IsShown(WindowBase* w) {
    return w->IsVisible() && IsWindowVisible(w->hwnd);
}

// what a fresh load of the file finds in each annotation
struct SavedAnnotation {
    AnnotationType type;
    std::string contents;
    u32 color;
};
std::vector<SavedAnnotation> ReadSavedAnnotations(const std::string& path) {
    std::vector<SavedAnnotation> res;
    EngineBase* engine = CreateEngineFromFile(path.c_str(), nullptr);
    if (!engine) {
        ADD_FAILURE() << "does not open: " << path;
        return res;
    }
    SmallArray<Annotation*> annots;
    AsEngineMupdf(engine)->GetAnnotations(annots);
    for (Annotation* a : annots) {
        char* text = Contents(a);
        res.push_back({a->Type(), text ? text : "", a->GetColor()});
    }
    engine->Release();
    return res;
}

class AnnotationEditorTest : public DocWindowTest {
  protected:
    // annotations are edited only where the policies allow disk access
    GrantAllPermissions grant;
    MainWindow* win = nullptr;
    WindowTab* tab = nullptr;
    EditAnnotationsWindow* ew = nullptr;

    // the command's point lies off every page: the editor opens without a
    // selection wherever the mouse is
    void OpenEditorCmd() {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdEditAnnotations, MAKELPARAM((WORD)-5, (WORD)-5));
    }

    // Opening the editor, a change, a deletion and a selection's details
    // wait while a render or a text read is in the document, and the render
    // thread is often in it right after a load or a change on a busy
    // machine. Unless a test holds the document on purpose, each action
    // below waits until what it asked for is done.
    bool documentHeldOnPurpose = false;

    bool EditorWorkDone() {
        EditAnnotationsWindow* shown = tab ? tab->editAnnotsWindow : nullptr;
        // every kind: a deletion's list is read again as work of its own
        return !IsAnyDocumentWorkWaiting(win) && !(shown && shown->detailsPending);
    }
    void WaitForEditorWork() {
        if (documentHeldOnPurpose || EditorWorkDone()) {
            return;
        }
        EXPECT_TRUE(PumpUntil([&] { return EditorWorkDone(); })) << "the editor's work never ran";
    }

    // the editor of the current tab, once the document let it open
    EditAnnotationsWindow* OpenEditorAndWait() {
        OpenEditorCmd();
        PumpUntil([&] { return tab->editAnnotsWindow != nullptr; });
        return tab->editAnnotsWindow;
    }

    void OpenEditor(const std::string& path) {
        win = LoadShown(path);
        ASSERT_NE(nullptr, win);
        tab = win->CurrentTab();
        ew = OpenEditorAndWait();
        ASSERT_NE(nullptr, ew) << CmdResultName(LastCommandResult());
        ASSERT_EQ(2, ew->listAnnotations->GetCount());
    }

    // selects the list line of the first annotation of that kind, as a
    // click on it would
    Annotation* SelectInList(AnnotationType type) {
        for (int i = 0; i < ew->annotations.Isize(); i++) {
            if (ew->annotations[i]->Type() == type) {
                HWND list = ew->listAnnotations->hwnd;
                SendMessageW(list, LB_SETCURSEL, i, 0);
                SendMessageW(ew->hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), (LPARAM)list);
                WaitForEditorWork();
                return ew->annotations[i];
            }
        }
        ADD_FAILURE() << "no annotation of type " << type;
        return nullptr;
    }

    void TypeContents(const wchar_t* text) {
        HWND edit = ew->editContents->hwnd;
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SendMessageW(edit, EM_REPLACESEL, TRUE, (LPARAM)text);
        WaitForEditorWork();
    }

    void ChooseItem(DropDownCtrl* dd, const char* item) {
        int idx = dd->items.Find(StrSpan(item));
        ASSERT_GE(idx, 0) << item;
        SendMessageW(dd->hwnd, CB_SETCURSEL, idx, 0);
        SendMessageW(ew->hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(dd->hwnd), CBN_SELCHANGE), (LPARAM)dd->hwnd);
        WaitForEditorWork();
    }

    void Click(ButtonCtrl* b) {
        SendMessageW(ew->hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(b->hwnd), BN_CLICKED), (LPARAM)b->hwnd);
        WaitForEditorWork();
    }
};

TEST_F(AnnotationEditorTest, ChangesMadeInItsControlsAreSavedIntoTheFile) {
    std::string path = WriteRaw("tessary-annot-edit.pdf", AnnotatedPdf());
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    EXPECT_FALSE(IsShown(ew->editContents)) << "nothing selected yet";
    EXPECT_EQ(0u, TextOf(ew->hwnd).find(L"Annotations: "));
    // one editor per tab: a second request brings the same one forward
    OpenEditorCmd();
    EXPECT_EQ(ew, tab->editAnnotsWindow);

    Annotation* square = SelectInList(kSquare);
    ASSERT_NE(nullptr, square);
    EXPECT_EQ(square, tab->selectedAnnotation);
    EXPECT_EQ(L"old text", TextOf(ew->editContents->hwnd));
    EXPECT_TRUE(IsShown(ew->staticAuthor));
    EXPECT_EQ(L"Date: 2024-01-31 12:00 UTC", TextOf(ew->staticDate->hwnd));
    EXPECT_EQ(std::string("Red"), ew->dropDownColor->items.At(ew->dropDownColor->GetCurrentSelection()));
    EXPECT_FALSE(IsWindowEnabled(ew->buttonSaveToCurrentFile->hwnd)) << "nothing changed yet";

    TypeContents(L"new text\r\nsecond line");
    // the re-render after typing is the editor's own timer: the canvas's
    // repaint timer neither replaces it nor is replaced by it
    ASSERT_TRUE(ew->contentsTimerPending);
    ChooseItem(ew->dropDownColor, "Blue");
    EXPECT_TRUE(IsWindowEnabled(ew->buttonSaveToCurrentFile->hwnd));
    EXPECT_TRUE(IsWindowEnabled(ew->buttonSaveToNewFile->hwnd));
    EXPECT_TRUE(PumpUntil([&] { return !ew->contentsTimerPending; }));

    Click(ew->buttonSaveToCurrentFile);
    EXPECT_FALSE(HasUnsavedAnnotations(tab));

    std::vector<SavedAnnotation> annots = ReadSavedAnnotations(path);
    ASSERT_EQ(2u, annots.size());
    const SavedAnnotation& saved = annots[0].type == kSquare ? annots[0] : annots[1];
    EXPECT_EQ("new text\nsecond line", saved.contents);
    EXPECT_EQ(0xFF0000FFu, saved.color);
}

TEST_F(AnnotationEditorTest, ShowsTheFactsOfTheSelectedAnnotation) {
    std::string path = WriteRaw("tessary-annot-facts.pdf", AnnotatedPdf());
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    // a date the C library cannot convert leaves the date line out
    SelectInList(kText);
    EXPECT_EQ(L"note", TextOf(ew->editContents->hwnd));
    EXPECT_FALSE(IsShown(ew->staticDate));
    EXPECT_TRUE(IsShown(ew->staticRect));
    EXPECT_TRUE(IsShown(ew->dropDownIcon));
    EXPECT_FALSE(IsShown(ew->trackbarOpacity)) << "only highlights have an opacity";

    // a colour without a name is offered as its own item
    Annotation* square = SelectInList(kSquare);
    ASSERT_TRUE(square->SetColor(0xFF123456));
    SelectInList(kText);
    SelectInList(kSquare);
    DropDownCtrl* dd = ew->dropDownColor;
    ASSERT_EQ(kAnnotColorNamesCount + 1, dd->items.Size());
    EXPECT_STREQ("#123456", dd->items.At(dd->GetCurrentSelection()));
    ChooseItem(dd, "Transparent");
    EXPECT_EQ(0u, square->GetColor());
}

// While a render holds the document, a click on an annotation and a line of
// the list select it at once; its details follow once the document is free.
TEST_F(AnnotationEditorTest, SelectsWithoutWaitingForARender) {
    std::string path = WriteRaw("tessary-annot-busy-select.pdf", AnnotatedPdf());
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    DisplayModel* dm = win->AsFixed();
    auto* engine = (EngineMupdf*)dm->GetEngine();
    Point overSquare = CanvasPointOnPage(win, 1, 200, 192);
    // the page's annotations were seen once while the engine was free
    ASSERT_TRUE(PumpUntil([&] { return dm->GetAnnotationAtPos(overSquare, nullptr) != nullptr; }));
    auto heldByOther = [&] {
        if (TryEnterCriticalSection(engine->docLock)) {
            LeaveCriticalSection(engine->docLock);
            return false;
        }
        return true;
    };

    std::atomic<bool> release{false};
    {
        HeldDocument busy(engine, [&] { return release.load(); });
        documentHeldOnPurpose = true;
        DWORD start = GetTickCount();
        LeftClick(win, overSquare);
        ASSERT_NE(nullptr, tab->selectedAnnotation);
        EXPECT_EQ(kSquare, tab->selectedAnnotation->Type());
        Annotation* note = SelectInList(kText);
        EXPECT_EQ(note, tab->selectedAnnotation);
        EXPECT_EQ(ew->annotations.Find(note), ew->listAnnotations->GetCurrentSelection());
        EXPECT_LT(GetTickCount() - start, kDidNotWaitForTheHoldMs);
        EXPECT_TRUE(heldByOther()) << "answered only once the document was free";
        EXPECT_FALSE(IsShown(ew->editContents)) << "its details wait for the document";
        release = true;
    }
    documentHeldOnPurpose = false;
    EXPECT_TRUE(PumpUntil([&] { return IsShown(ew->editContents); }));
    EXPECT_EQ(L"note", TextOf(ew->editContents->hwnd));
    EXPECT_TRUE(IsShown(ew->staticRect));
    EXPECT_TRUE(IsShown(ew->dropDownIcon));
}

// While a render holds the document, opening the editor, a change in its
// controls and a deletion leave the window answering; each is made, in the
// order asked, once the document is free.
TEST_F(AnnotationEditorTest, OpensChangesAndDeletesWithoutWaitingForARender) {
    std::string path = WriteRaw("tessary-annot-busy-edit.pdf", AnnotatedPdf());
    win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    tab = win->CurrentTab();
    auto* engine = (EngineMupdf*)win->AsFixed()->GetEngine();
    std::atomic<bool> release{false};
    {
        HeldDocument busy(engine, [&] { return release.load(); });
        NullProbe probe(win->hwndFrame);
        OpenEditorCmd();
        EXPECT_TRUE(probe.Answered());
        EXPECT_EQ(nullptr, tab->editAnnotsWindow) << "its list waits for the document";
        release = true;
    }
    ASSERT_TRUE(PumpUntil([&] { return tab->editAnnotsWindow != nullptr; }));
    ew = tab->editAnnotsWindow;
    ASSERT_EQ(2, ew->listAnnotations->GetCount());

    Annotation* square = SelectInList(kSquare);
    ASSERT_NE(nullptr, square);
    ASSERT_TRUE(IsShown(ew->dropDownColor));
    release = false;
    {
        HeldDocument busy(engine, [&] { return release.load(); });
        documentHeldOnPurpose = true;
        NullProbe probe(win->hwndFrame);
        ChooseItem(ew->dropDownColor, "Blue");
        SelectInList(kText);
        Click(ew->buttonDelete);
        EXPECT_TRUE(probe.Answered());
        EXPECT_EQ(2, ew->listAnnotations->GetCount()) << "the deletion waits for the document";
        release = true;
    }
    documentHeldOnPurpose = false;
    ASSERT_TRUE(PumpUntil([&] { return ew->listAnnotations->GetCount() == 1; }));
    EXPECT_EQ(square, ew->annotations[0]);
    EXPECT_EQ(0xFF0000FFu, square->GetColor());
    EXPECT_TRUE(HasUnsavedAnnotations(tab));
}

TEST_F(AnnotationEditorTest, DeletingKeepsOrDropsTheSelection) {
    std::string path = WriteRaw("tessary-annot-delete.pdf", AnnotatedPdf());
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    Annotation* square = SelectInList(kSquare);
    // deleting another annotation keeps the selection
    for (Annotation* a : ew->annotations) {
        if (a != square) {
            DeleteAnnotationAndUpdateUI(tab, a);
            WaitForEditorWork();
            break;
        }
    }
    EXPECT_EQ(1, ew->listAnnotations->GetCount());
    EXPECT_EQ(square, tab->selectedAnnotation);
    // Delete typed in the contents edit is the edit's; Ctrl+Delete is not
    SetFocus(ew->editContents->hwnd);
    MSG del = {ew->editContents->hwnd, WM_KEYDOWN, VK_DELETE, 0};
    EXPECT_FALSE(PreTranslateWindowMessage(del));
    WaitForEditorWork();
    EXPECT_EQ(1, ew->listAnnotations->GetCount());
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    bool consumed = PreTranslateWindowMessage(del);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_TRUE(consumed);
    WaitForEditorWork();
    EXPECT_EQ(0, ew->listAnnotations->GetCount());
    EXPECT_EQ(nullptr, tab->selectedAnnotation);
    EXPECT_TRUE(HasUnsavedAnnotations(tab));
}

TEST_F(AnnotationEditorTest, DeleteButtonAndDeleteKeyRemoveTheSelectedAnnotation) {
    std::string path = WriteRaw("tessary-annot-delete2.pdf", AnnotatedPdf());
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    SelectInList(kSquare);
    Click(ew->buttonDelete);
    EXPECT_EQ(1, ew->listAnnotations->GetCount());
    EXPECT_EQ(nullptr, tab->selectedAnnotation);
    EXPECT_FALSE(IsShown(ew->buttonDelete));
    // Delete in the frame deletes the selected annotation, and only that
    SendMessageW(win->hwndFrame, WM_KEYDOWN, VK_DELETE, 0);
    WaitForEditorWork();
    EXPECT_EQ(1, ew->listAnnotations->GetCount());
    SelectInList(kText);
    SendMessageW(win->hwndFrame, WM_KEYDOWN, VK_DELETE, 0);
    WaitForEditorWork();
    EXPECT_EQ(0, ew->listAnnotations->GetCount());
    EXPECT_EQ(nullptr, tab->selectedAnnotation);
}

// Tab and Shift+Tab go round the editor's shown controls that can take the
// keys: the save buttons, disabled until something changed, are passed over.
TEST_F(AnnotationEditorTest, TabGoesRoundTheControlsThatCanTakeTheKeys) {
    std::string path = WriteRaw("tessary-annot-tab-keys.pdf", AnnotatedPdf());
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    SelectInList(kSquare);
    ASSERT_FALSE(IsWindowEnabled(ew->buttonSaveToCurrentFile->hwnd));
    SetForegroundWindow(ew->hwnd);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == ew->hwnd; }));
    auto press = [&](bool back) {
        HeldKeys shift(back ? std::vector<int>{VK_SHIFT} : std::vector<int>{});
        MSG tabKey = {GetFocus(), WM_KEYDOWN, VK_TAB, 0};
        EXPECT_TRUE(PreTranslateWindowMessage(tabKey));
        return GetFocus();
    };
    SetFocus(ew->listAnnotations->hwnd);
    std::vector<HWND> visited = {GetFocus()};
    for (int i = 0; i < 20 && (visited.size() == 1 || visited.back() != ew->listAnnotations->hwnd); i++) {
        HWND next = press(false);
        ASSERT_NE(visited.back(), next) << "Tab did not move on from step " << i;
        visited.push_back(next);
    }
    EXPECT_EQ(ew->listAnnotations->hwnd, visited.back()) << "Tab never came round to the list";
    EXPECT_EQ(ew->editContents->hwnd, visited[1]);
    EXPECT_EQ(ew->buttonDelete->hwnd, visited[visited.size() - 2]) << "the last stop before the list";
    // and back
    EXPECT_EQ(ew->buttonDelete->hwnd, press(true));
    EXPECT_EQ(ew->listAnnotations->hwnd, press(false));
}

TEST_F(AnnotationEditorTest, FreeTextShowsItsTextControls) {
    std::string path = WriteRaw("tessary-annot-freetext.pdf",
                                PdfWithAnnots({
                                    "<< /Type /Annot /Subtype /FreeText /Rect [100 100 300 200] "
                                    "/DA (/Helv 14 Tf 0 0 1 rg) /Contents (free) /BS << /W 20 >> >>",
                                    "<< /Type /Annot /Subtype /FreeText /Rect [100 300 300 400] "
                                    "/DA (/Symb 14 Tf 0 g) /Contents (other font) >>",
                                }));
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    struct {
        int idx;
        bool fontShown;
    } cases[] = {{0, true}, {1, false}};
    for (auto& c : cases) {
        Annotation* a = ew->annotations[c.idx];
        ASSERT_EQ(kFreeText, a->Type());
        SetSelectedAnnotation(tab, a, false, kEditorFocusDefault);
        WaitForEditorWork();
        EXPECT_TRUE(IsShown(ew->dropDownTextAlignment)) << c.idx;
        EXPECT_TRUE(IsShown(ew->trackbarTextSize)) << c.idx;
        EXPECT_TRUE(IsShown(ew->dropDownTextColor)) << c.idx;
        EXPECT_EQ(L"Background Color:", TextOf(ew->staticColor->hwnd)) << c.idx;
        EXPECT_EQ(c.fontShown, IsShown(ew->dropDownTextFont)) << c.idx;
    }
    SetSelectedAnnotation(tab, ew->annotations[0], false, kEditorFocusDefault);
    WaitForEditorWork();
    EXPECT_STREQ("Helvetica", ew->dropDownTextFont->items.At(ew->dropDownTextFont->GetCurrentSelection()));
    EXPECT_EQ(L"Text Size: 14", TextOf(ew->staticTextSize->hwnd));
    EXPECT_STREQ("Blue", ew->dropDownTextColor->items.At(ew->dropDownTextColor->GetCurrentSelection()));
    // a border wider than the slider goes shows at the slider's end
    EXPECT_EQ(L"Border: 12", TextOf(ew->staticBorder->hwnd));
    EXPECT_EQ(12, ew->trackbarBorder->GetValue());
}

TEST_F(AnnotationEditorTest, ClosingTheEditorRemembersItsPlaceAndClearsTheSelection) {
    std::string path = WriteRaw("tessary-annot-close.pdf", AnnotatedPdf());
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    SelectInList(kSquare);
    HWND hwnd = ew->hwnd;
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(nullptr, tab->editAnnotsWindow);
    EXPECT_EQ(nullptr, tab->selectedAnnotation);
    EXPECT_GT(tab->editAnnotsWindowPos.dx, 0);
    EXPECT_GT(tab->editAnnotsWindowPos.dy, 0);
    // the window goes once its own message has returned
    EXPECT_TRUE(IsWindow(hwnd));
    uitask::DrainQueue();
    EXPECT_FALSE(IsWindow(hwnd));

    // the next editor opens where this one was
    ASSERT_NE(nullptr, OpenEditorAndWait());
    RECT r;
    GetWindowRect(tab->editAnnotsWindow->hwnd, &r);
    EXPECT_EQ(tab->editAnnotsWindowPos.x, r.left);
    EXPECT_EQ(tab->editAnnotsWindowPos.y, r.top);
}

// The list shows 5 lines, or 14 in an editor taller than 1024 pixels (here
// the height the tab remembers of its last editor).
TEST_F(AnnotationEditorTest, TheListShowsMoreLinesInATallEditor) {
    std::string path = WriteRaw("tessary-annot-lines.pdf", AnnotatedPdf());
    win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    tab = win->CurrentTab();
    struct Case {
        int rememberedDy;
        int lines;
    } cases[] = {{600, 5}, {1024, 5}, {1100, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rememberedDy);
        tab->editAnnotsWindowPos = Rect(20, 20, 520, c.rememberedDy);
        ew = OpenEditorAndWait();
        ASSERT_NE(nullptr, ew);
        HWND list = ew->listAnnotations->hwnd;
        int itemDy = (int)SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
        ASSERT_GT(itemDy, 0);
        EXPECT_EQ(c.lines, ClientRect(list).dy / itemDy) << ClientRect(list).dy << " / " << itemDy;
        SendMessageW(ew->hwnd, WM_CLOSE, 0, 0);
        uitask::DrainQueue();
        ASSERT_EQ(nullptr, tab->editAnnotsWindow);
    }
}

// Resting the pointer on an annotation tells, after a second, how to edit
// it: until then the hint is hidden and takes no place in the stack, its
// time-out starts only when it shows, and leaving the annotation earlier
// shows nothing at all.
TEST_F(AnnotationEditorTest, TheHintOverAnAnnotationWaitsForItsDelay) {
    win = LoadShown(WriteRaw("tessary-annot-hint.pdf", AnnotatedPdf()));
    ASSERT_NE(nullptr, win);
    HWND canvas = win->hwndCanvas;
    Point overSquare = CanvasPointOnPage(win, 1, 200, 192);
    Point offAll = CanvasPointOnPage(win, 1, 500, 400);
    auto hint = [&] { return GetNotificationForGroup(canvas, kNotifGroupAnnotation); };

    SendMessageW(canvas, WM_MOUSEMOVE, 0, CanvasLp(overSquare));
    ASSERT_NE(nullptr, hint());
    HWND early = hint()->hwnd;
    EXPECT_FALSE(IsWindowVisible(early));
    SendMessageW(canvas, WM_MOUSEMOVE, 0, CanvasLp(offAll));
    EXPECT_EQ(nullptr, hint());
    EXPECT_FALSE(IsWindow(early)) << "left before its delay: it can never show";

    SendMessageW(canvas, WM_MOUSEMOVE, 0, CanvasLp(overSquare));
    DWORD start = GetTickCount();
    NotificationWnd* wnd = hint();
    ASSERT_NE(nullptr, wnd);
    EXPECT_NE(std::string::npos, std::string(HwndGetTextTemp(wnd->hwnd)).find("Ctrl+click"));
    // a notification shown meanwhile takes the top place
    NotificationWnd* other = ShowTemporaryNotification(canvas, "meanwhile", 60000);
    ASSERT_NE(nullptr, other);
    int top = WindowRectInParent(other->hwnd).y;
    EXPECT_FALSE(IsWindowVisible(wnd->hwnd));

    // it showed after the last time it was seen hidden: on a busy machine
    // the pump may see it only well after it showed
    DWORD lastHiddenAfter = 0;
    ASSERT_TRUE(PumpUntil([&] {
        if (IsWindowVisible(wnd->hwnd)) {
            return true;
        }
        lastHiddenAfter = GetTickCount() - start;
        return false;
    }));
    DWORD shownAfter = GetTickCount() - start;
    EXPECT_GE(shownAfter, 900u);
    // shown, it is stacked in its place, before the later one
    EXPECT_EQ(top, WindowRectInParent(wnd->hwnd).y);
    EXPECT_GT(WindowRectInParent(other->hwnd).y, top);
    // its three seconds count from when it showed
    ASSERT_TRUE(PumpUntil([&] { return hint() == nullptr; }));
    EXPECT_GE(GetTickCount() - start, lastHiddenAfter + 2900);
    RemoveNotification(other);
}

TEST_F(AnnotationEditorTest, AReloadRefillsTheListFromTheNewDocument) {
    std::string path = WriteRaw("tessary-annot-reload.pdf", AnnotatedPdf());
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    SelectInList(kSquare);
    ASSERT_TRUE(ReloadDocument(win, false));
    EngineMupdf* engine = GetEngineMupdfForTab(tab);
    ASSERT_NE(nullptr, engine);
    ASSERT_EQ(2, ew->annotations.Isize());
    for (Annotation* a : ew->annotations) {
        EXPECT_EQ(engine, a->engine);
    }
    EXPECT_EQ(nullptr, tab->selectedAnnotation);
    SelectInList(kText);
    // the details follow once no render of the new document holds it
    EXPECT_TRUE(PumpUntil([&] { return TextOf(ew->editContents->hwnd) == L"note"; }))
        << TextOf(ew->editContents->hwnd);
}

// The editor outlives neither its tab nor its frame, also with typing
// whose re-render is still due.
TEST_F(AnnotationEditorTest, GoesWithItsTabAndItsFrame) {
    std::string path = WriteRaw("tessary-annot-tab.pdf", AnnotatedPdf());
    std::string other = WriteDoc("tessary-annot-other.pdf", {"other"});
    for (bool wholeFrame : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
        if (!wholeFrame) {
            ASSERT_EQ(win, Load(other, win));
            TabsSelect(win, win->GetTabIdx(tab));
        }
        SelectInList(kSquare);
        TypeContents(L"typed");
        DWORD typedAt = GetTickCount();
        ASSERT_TRUE(ew->contentsTimerPending);
        HWND hwnd = ew->hwnd;
        if (wholeFrame) {
            DestroyWindow(win->hwndFrame);
            EXPECT_EQ(0u, gWindows.len);
        } else {
            // the question about the unsaved change counts as answered
            tab->askedToSaveAnnotations = true;
            CloseTab(tab, false);
            EXPECT_TRUE(IsMainWindowValid(win));
            EXPECT_EQ(1, win->TabCount());
        }
        EXPECT_FALSE(IsWindowVisible(hwnd));
        // the posted deletion, then the time the re-render was due, with
        // the tab gone
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
        PumpUntil([&] { return GetTickCount() - typedAt > kContentsRerenderDelayMs + 100; });
        EXPECT_TRUE(PumpUntilQueuedUiTasksRan());
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
    }
}

} // namespace

TEST_F(AnnotationEditorTest, ComesToTheFrontAndItsTitleFollowsTheFileName) {
    std::string path = WriteRaw("tessary-annot-title.pdf", AnnotatedPdf());
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    EXPECT_TRUE(IsWindowVisible(ew->hwnd));
    // asked for from the frame, it shows above it
    EXPECT_EQ(ew->hwnd, GetForegroundWindow());
    EXPECT_EQ(L"Annotations: tessary-annot-title.pdf", TextOf(ew->hwnd));

    // renamed from the File menu (the save dialog answers with the new name)
    std::string renamed = TempPdfPath("tessary-annot-renamed.pdf");
    files.push_back(renamed);
    DeleteFileA(renamed.c_str());
    static std::string answer;
    answer = renamed;
    auto prevDialog = gShowSaveDialog;
    gShowSaveDialog = [](const SaveDialogArgs&) { return str::Dup(answer.c_str()); };
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdRenameFile, 0);
    gShowSaveDialog = prevDialog;
    // the file moves on a thread of its own and comes back into the tab
    ASSERT_TRUE(PumpUntil([&] { return file::Exists(renamed.c_str()) && tab->ctrl; }));
    ASSERT_NE(nullptr, tab->editAnnotsWindow) << "the editor stays with its tab";
    EXPECT_EQ(L"Annotations: tessary-annot-renamed.pdf", TextOf(tab->editAnnotsWindow->hwnd));
}

namespace {

// true when `above` lies higher than `below` in the windows' stacking order
bool IsAbove(HWND above, HWND below) {
    for (HWND h = GetWindow(below, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV)) {
        if (h == above) {
            return true;
        }
    }
    return false;
}

// the mouse's own click at a point of the screen, once both its messages
// were handled
bool HardwareClick(POINT pt) {
    SetCursorPos(pt.x, pt.y);
    for (bool down : {true, false}) {
        INPUT in = {INPUT_MOUSE};
        in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
        SendInput(1, &in, sizeof(INPUT));
    }
    bool done = PumpUntil([] {
        MSG msg;
        return GetAsyncKeyState(VK_LBUTTON) >= 0 && !PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE);
    });
    return done && PumpUntilQueuedUiTasksRan();
}

int gSaveDialogsAsked = 0;
char* CountSaveDialog(const SaveDialogArgs&) {
    gSaveDialogsAsked++;
    return nullptr;
}

} // namespace

// With the editor open, the user goes back to the page: a click there
// selects the annotation in the editor but leaves the keys with the frame,
// so the frame's shortcuts still act; the editor stays over its frame.
TEST_F(AnnotationEditorTest, ClicksOnThePageLeaveTheKeysWithTheFrame) {
    std::string path = WriteRaw("tessary-annot-keys.pdf", AnnotatedPdf());
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == ew->hwnd; }));
    // the mouse's own click on the square, where the editor does not cover it
    POINT pt = CanvasToScreen(win, CanvasPointOnPage(win, 1, 200, 192));
    if (WindowFromPoint(pt) != win->hwndCanvas) {
        Rect er = WindowRect(ew->hwnd);
        SetWindowPos(ew->hwnd, nullptr, pt.x + 40, er.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ASSERT_EQ(win->hwndCanvas, WindowFromPoint(pt));
    ASSERT_TRUE(HardwareClick(pt));
    ASSERT_TRUE(PumpUntil([&] { return tab->selectedAnnotation != nullptr; }));
    WaitForEditorWork();
    ASSERT_NE(nullptr, tab->selectedAnnotation);
    EXPECT_EQ(kSquare, tab->selectedAnnotation->Type());
    EXPECT_EQ(ew->annotations.Find(tab->selectedAnnotation), ew->listAnnotations->GetCurrentSelection());
    EXPECT_EQ(win->hwndFrame, GetForegroundWindow());
    EXPECT_EQ(win->hwndFrame, GetFocus()) << "the editor took the keys";
    EXPECT_TRUE(IsAbove(ew->hwnd, win->hwndFrame));

    auto prevDialog = gShowSaveDialog;
    gShowSaveDialog = CountSaveDialog;
    gSaveDialogsAsked = 0;
    Type({VK_CONTROL, 'S'});
    bool asked = PumpWithShortcutsUntil([] { return gSaveDialogsAsked > 0; });
    gShowSaveDialog = prevDialog;
    EXPECT_TRUE(asked) << "Ctrl+S did nothing";

    // a click on the page where no annotation is brings the frame forward,
    // and its editor with it
    SetForegroundWindow(ew->hwnd);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == ew->hwnd; }));
    POINT blank = CanvasToScreen(win, CanvasPointOnPage(win, 1, 30, 400));
    ASSERT_EQ(win->hwndCanvas, WindowFromPoint(blank));
    ASSERT_TRUE(HardwareClick(blank));
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == win->hwndFrame; }));
    EXPECT_TRUE(IsAbove(ew->hwnd, win->hwndFrame)) << "the editor fell behind its frame";
}

namespace {

// three pages, a square on the first and a note on the last
std::string ThreePagesAnnotatedPdf() {
    std::string content = "BT /F1 12 Tf 50 740 Td (Page) Tj ET\n";
    auto page = [](const char* annots) {
        return std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                           ">> /Contents 4 0 R /Annots [") +
               annots + "] >>";
    };
    return AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [5 0 R 6 0 R 7 0 R] /Count 3 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        page("8 0 R"),
        page(""),
        page("9 0 R"),
        "<< /Type /Annot /Subtype /Square /Rect [100 500 300 700] /C [1 0 0] >>",
        "<< /Type /Annot /Subtype /Text /Rect [400 100 420 120] /Contents (late note) >>",
    });
}

} // namespace

// A line of the list whose annotation lies on a page out of view brings that
// page into view; one in view leaves the view where it is. The editor of a
// tab that is not shown brings its tab back when it gets the focus.
TEST_F(AnnotationEditorTest, TheListGoesToTheAnnotationsPageAndTheEditorToItsTab) {
    std::string path = WriteRaw("tessary-annot-pages.pdf", ThreePagesAnnotatedPdf());
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    DisplayModel* dm = win->AsFixed();
    ASSERT_NE(nullptr, dm);
    ASSERT_FALSE(dm->PageVisible(3)) << "the window shows all three pages";
    int top = dm->GetViewPort().y;
    SelectInList(kSquare);
    EXPECT_EQ(top, dm->GetViewPort().y) << "the square's page is in view";
    SelectInList(kText);
    EXPECT_TRUE(dm->PageVisible(3));
    EXPECT_GT(dm->GetViewPort().y, top);

    std::string other = WriteDoc("tessary-annot-pages-other.pdf", {"other"});
    ASSERT_EQ(win, Load(other, win));
    ASSERT_NE(tab, win->CurrentTab());
    // the user works in the frame, then clicks into the editor's list
    ASSERT_TRUE(ForegroundFrame(win));
    POINT inList = {4, 4};
    ClientToScreen(ew->listAnnotations->hwnd, &inList);
    if (WindowFromPoint(inList) != ew->listAnnotations->hwnd) {
        SetWindowPos(ew->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        inList = {4, 4};
        ClientToScreen(ew->listAnnotations->hwnd, &inList);
    }
    ASSERT_EQ(ew->listAnnotations->hwnd, WindowFromPoint(inList));
    ASSERT_TRUE(HardwareClick(inList));
    EXPECT_TRUE(PumpUntil([&] { return win->CurrentTab() == tab; })) << "the editor's tab did not come back";
}

// Saving the annotations, from the editor's button, its Ctrl+Shift+S or the
// frame's commands, makes the editor anew over the saved document when it
// was open: the old one goes with the document it listed. An editor the
// user had closed stays closed.
TEST_F(AnnotationEditorTest, SavingTheAnnotationsReopensAnOpenEditor) {
    std::string path = WriteRaw("tessary-annot-saveclose.pdf", AnnotatedPdf());
    std::string copy = TempPdfPath("tessary-annot-saveclose-copy.pdf");
    files.push_back(copy);
    static std::string answer;
    answer = copy;
    enum How { Button, EditorKeys, FrameCommand, NewFile, FrameCommandEditorClosed };
    for (How how : {Button, EditorKeys, FrameCommand, NewFile, FrameCommandEditorClosed}) {
        SCOPED_TRACE(how);
        DeleteFileA(copy.c_str());
        ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
        SelectInList(kSquare);
        // a colour the square has not had yet: a change to save
        const char* colors[] = {"Blue", "Green", "Lime", "Navy", "Teal"};
        ChooseItem(ew->dropDownColor, colors[how]);
        ASSERT_TRUE(HasUnsavedAnnotations(tab));
        HWND hwnd = ew->hwnd;
        if (how == FrameCommandEditorClosed) {
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
            ASSERT_TRUE(PumpUntil([&] { return !tab->editAnnotsWindow && !IsWindow(hwnd); }));
        }
        auto prevDialog = gShowSaveDialog;
        gShowSaveDialog = [](const SaveDialogArgs&) { return str::Dup(answer.c_str()); };
        switch (how) {
            case Button:
                Click(ew->buttonSaveToCurrentFile);
                break;
            case EditorKeys: {
                SetFocus(ew->listAnnotations->hwnd);
                HeldKeys keys({VK_CONTROL, VK_SHIFT});
                MSG msg = {ew->listAnnotations->hwnd, WM_KEYDOWN, 'S', 0};
                ASSERT_TRUE(PreTranslateWindowMessage(msg));
                break;
            }
            case FrameCommand:
            case FrameCommandEditorClosed:
                SendMessageW(win->hwndFrame, WM_COMMAND, CmdSaveAnnotations, 0);
                break;
            case NewFile:
                SendMessageW(win->hwndFrame, WM_COMMAND, CmdSaveAnnotationsNewFile, 0);
                break;
        }
        gShowSaveDialog = prevDialog;
        EXPECT_TRUE(PumpUntil([&] { return win->IsDocLoaded() && !HasUnsavedAnnotations(win->CurrentTab()); }));
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); })) << "the editor of the old document stayed";
        if (how == FrameCommandEditorClosed) {
            PumpUntilQueuedUiTasksRan();
            EXPECT_EQ(nullptr, win->CurrentTab()->editAnnotsWindow) << "a closed editor opened";
        } else {
            EXPECT_TRUE(PumpUntil([&] {
                EditAnnotationsWindow* e = win->CurrentTab()->editAnnotsWindow;
                return e && IsWindowVisible(e->hwnd) && !e->detailsPending;
            })) << "the editor did not open again";
            EditAnnotationsWindow* e = win->CurrentTab()->editAnnotsWindow;
            if (e) {
                // it lists the annotations of the saved document
                EXPECT_EQ(2, e->listAnnotations->GetCount());
                EXPECT_EQ(e->tab->ctrl, win->ctrl);
            }
        }
        if (how == NewFile) {
            EXPECT_TRUE(file::Exists(copy.c_str()));
        }
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
    }
}

namespace {

// the annotations of the document, newest last
SmallArray<Annotation*> AnnotationsOf(MainWindow* win) {
    SmallArray<Annotation*> annots;
    AsEngineMupdf(win->AsFixed()->GetEngine())->GetAnnotations(annots);
    return annots;
}

// picks the item in the canvas context menu opened at pt
void ChooseInContextMenu(MainWindow* win, Point pt, int cmd) {
    ContextMenuCatcher catcher;
    catcher.menu.choose = cmd;
    RightClick(win, pt);
    const TrackedMenuItem* it = catcher.menu.Find(cmd);
    EXPECT_TRUE(it && it->enabled) << "item " << cmd << " not offered";
}

} // namespace

// A free-text box made near the page's right or bottom edge is moved back
// so that all of it lies on the page, keeping its size.
TEST_F(AnnotationEditorTest, ANewFreeTextStaysOnThePage) {
    win = LoadShown(WriteRaw("tessary-annot-edge.pdf", PdfWithAnnots({})));
    ASSERT_NE(nullptr, win);
    // page points (from the top left) of a 612 x 792 page
    struct Case {
        const char* where;
        float x, y;
    } cases[] = {{"middle", 100, 100}, {"right edge", 600, 100}, {"bottom edge", 100, 785}, {"corner", 605, 788}};
    RectF middle;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        int before = AnnotationsOf(win).Isize();
        ChooseInContextMenu(win, CanvasPointOnPage(win, 1, c.x, c.y), CmdCreateAnnotFreeText);
        // made once a render in flight lets go of the document
        EXPECT_TRUE(PumpUntil([&] { return AnnotationsOf(win).Isize() == before + 1; }));
        SmallArray<Annotation*> annots = AnnotationsOf(win);
        ASSERT_EQ(before + 1, annots.Isize());
        RectF r = GetBounds(*annots.Last());
        EXPECT_GE(r.x, 0.f);
        EXPECT_GE(r.y, 0.f);
        EXPECT_LE(r.x + r.dx, 612.5f);
        EXPECT_LE(r.y + r.dy, 792.5f);
        if (str::Eq(c.where, "middle")) {
            middle = r;
            // where it was asked for
            EXPECT_NEAR(100.f, r.x, 2.f);
            EXPECT_NEAR(100.f, r.y, 2.f);
        } else {
            EXPECT_NEAR(middle.dx, r.dx, 1.f);
            EXPECT_NEAR(middle.dy, r.dy, 1.f);
        }
    }
}

// Underlining the selected text marks it without an error: the markup's
// rectangle comes from its quad points.
TEST_F(AnnotationEditorTest, UnderliningTheSelectionRaisesNoError) {
    win = LoadShown(WriteRaw("tessary-annot-underline.pdf", PdfWithAnnots({})));
    ASSERT_NE(nullptr, win);
    {
        HeldKeys ctrl({VK_CONTROL});
        SendMessageW(win->hwndFrame, WM_KEYDOWN, 'A', 0);
    }
    // text a render holds is read once it is free, and so is the markup made
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    ASSERT_TRUE(win->showSelection);
    size_t logFrom = LogSize();
    ChooseInContextMenu(win, CanvasPointOnPage(win, 1, 300, 300), CmdCreateAnnotUnderline);
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    SmallArray<Annotation*> annots = AnnotationsOf(win);
    ASSERT_EQ(1, annots.Isize());
    EXPECT_EQ(9, annots[0]->Type()) << "an underline";
    // over the text line at 50, 52 from the top
    RectF r = GetBounds(annots[0]);
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_TRUE(r.Contains(PointF(60, 47))) << r.x << "," << r.y << " " << r.dx << "x" << r.dy;
    std::string log = LogSince(logFrom);
    EXPECT_EQ(std::string::npos, log.find("Rect")) << log;
    EXPECT_EQ(std::string::npos, log.find("failed")) << log;
}

// While a document has unsaved annotations the end of the toolbar says so in
// red; saving them into the file takes the notice away.
TEST_F(AnnotationEditorTest, TheToolbarSaysSoWhileAnnotationsAreUnsaved) {
    win = LoadShown(WriteRaw("tessary-annot-unsaved.pdf", PdfWithAnnots({})));
    ASSERT_NE(nullptr, win);
    auto notice = [&] { return WindowTextUtf8(win->hwndTbInfoText); };
    ASSERT_NE(nullptr, win->hwndTbInfoText);
    EXPECT_EQ("", notice());

    ChooseInContextMenu(win, CanvasPointOnPage(win, 1, 300, 300), CmdCreateAnnotSquare);
    EXPECT_TRUE(PumpUntil([&] { return notice() == "You have unsaved annotations"; })) << notice();
    EXPECT_TRUE(IsWindowVisible(win->hwndTbInfoText));
    RECT r;
    GetWindowRect(win->hwndTbInfoText, &r);
    auto redPixels = [&] {
        return CountPixels(CaptureScreenRect(r), [](unsigned px) {
                   unsigned red = (px >> 16) & 0xff, green = (px >> 8) & 0xff, blue = px & 0xff;
                   return red > 150 && green < 90 && blue < 90;
               }) > 10;
    };
    EXPECT_TRUE(PumpUntil(redPixels)) << "the notice is not drawn in red";
    // its button at the end is as wide as the text, which starts 10 into it
    RECT sep{};
    ASSERT_TRUE(SendMessageW(win->hwndToolbar, TB_GETRECT, kTbInfoTextSepId, (LPARAM)&sep));
    MapWindowPoints(win->hwndToolbar, nullptr, (POINT*)&sep, 2);
    EXPECT_EQ(r.right - r.left, sep.right - sep.left);
    EXPECT_EQ(sep.left + DpiScale(win->hwndFrame, 10), r.left);

    SendMessageW(win->hwndFrame, WM_COMMAND, CmdSaveAnnotations, 0);
    EXPECT_TRUE(PumpUntil([&] { return win->IsDocLoaded() && notice().empty(); })) << notice();
}

// A note made with its command is only selected in its tab: the keys stay
// with the page. A command that asks for the editor ("openedit") opens it
// with the caret in the note's text ("focusedit"), and what the user types
// there is what the saved note says.
TEST_F(AnnotationEditorTest, ANoteIsSelectedAndWrittenInTheEditorOnlyWhenAskedFor) {
    std::string path = WriteRaw("tessary-annot-note.pdf", AnnotatedPdf());
    win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    tab = win->CurrentTab();
    ASSERT_TRUE(ForegroundFrame(win));
    Rect rc = ClientRect(win->hwndCanvas);
    Point middle(rc.dx / 2, rc.dy / 2);
    {
        ContextMenuCatcher catcher;
        catcher.menu.choose = CmdCreateAnnotText;
        RightClick(win, middle);
        ASSERT_EQ(1, catcher.menu.count);
    }
    ASSERT_TRUE(PumpUntil([&] { return AnnotationsOf(win).Isize() == 3; })) << "no note made";
    ASSERT_TRUE(PumpUntil([&] { return tab->selectedAnnotation && tab->selectedAnnotation->Type() == kText; }))
        << "the new note is not selected";
    PumpUntilQueuedUiTasksRan();
    EXPECT_EQ(nullptr, tab->editAnnotsWindow) << "the editor opened unasked";
    EXPECT_EQ(win->hwndFrame, GetFocus());

    CustomCommand* note = CreateCommandFromDefinition("CmdCreateAnnotText openedit focusedit");
    ASSERT_NE(nullptr, note);
    SendMessageW(win->hwndFrame, WM_COMMAND, note->id, CanvasLp(Point(middle.x, middle.y + 60)));
    ASSERT_TRUE(PumpUntil([&] {
        return tab->editAnnotsWindow && tab->selectedAnnotation && AnnotationsOf(win).Isize() == 4;
    })) << "no editor for the new note";
    ew = tab->editAnnotsWindow;
    WaitForEditorWork();
    ASSERT_TRUE(IsShown(ew->editContents));
    EXPECT_EQ(ew->editContents->hwnd, GetFocus());
    for (wchar_t ch : std::wstring(L"my note")) {
        SendMessageW(GetFocus(), WM_CHAR, ch, 0);
    }
    WaitForEditorWork();
    Click(ew->buttonSaveToCurrentFile);
    EXPECT_FALSE(HasUnsavedAnnotations(tab));

    EngineBase* engine = CreateEngineFromFile(path.c_str(), nullptr);
    ASSERT_NE(nullptr, engine);
    SmallArray<Annotation*> annots;
    AsEngineMupdf(engine)->GetAnnotations(annots);
    int notes = 0;
    for (Annotation* a : annots) {
        if (a->Type() == kText && str::Eq(Contents(a), "my note")) {
            notes++;
        }
    }
    EXPECT_EQ(1, notes);
    engine->Release();
}

// The list of a document whose pages hold no annotation, or only some of
// them, is read without a failed check: every page is walked, an empty one
// too.
TEST_F(AnnotationEditorTest, OpensOverPagesWithoutAnnotationsWithoutAFailedCheck) {
    win = LoadShown(WriteDoc("tessary-annot-empty-pages.pdf", {"one", "two", "three"}));
    ASSERT_NE(nullptr, win);
    tab = win->CurrentTab();
    ReportWatch reports;
    ew = OpenEditorAndWait();
    ASSERT_NE(nullptr, ew);
    EXPECT_EQ(0, ew->listAnnotations->GetCount());
    // a free-text box on the first page, the editor reads the list again
    Point at = CanvasPointOnPage(win, 1, 100, 100);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdCreateAnnotFreeText, MAKELPARAM(at.x, at.y));
    EXPECT_TRUE(PumpUntil([&] { return ew->listAnnotations->GetCount() == 1; }));
    EXPECT_EQ(0, reports.Count()) << reports.Last();
    ForgetUnsavedAnnotations();
}

// Saving and embedding an attachment are not there yet: both buttons of a
// file attachment say so in a warning of their own.
TEST_F(AnnotationEditorTest, TheAttachmentButtonsSayTheyAreNotThereYet) {
    std::string path = WriteRaw("tessary-annot-attachment.pdf",
                                PdfWithAnnots({
                                    "<< /Type /Annot /Subtype /FileAttachment /Rect [100 100 120 120] /Name /Tag "
                                    "/FS << /Type /Filespec /F (a.txt) >> >>",
                                    "<< /Type /Annot /Subtype /Text /Rect [400 100 420 120] /Contents (note) >>",
                                }));
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    constexpr AnnotationType kFileAttachment = 17;
    ASSERT_NE(nullptr, SelectInList(kFileAttachment));
    for (ButtonCtrl* button : {ew->buttonSaveAttachment, ew->buttonEmbedAttachment}) {
        ASSERT_TRUE(IsShown(button));
        std::string title, text;
        ModalDialogDriver box([&](HWND dlg) {
            title = WindowTextUtf8(dlg);
            text = MessageBoxText(dlg);
            PressDialogButton(dlg, IDOK);
        });
        Click(button);
        ASSERT_TRUE(box.Join()) << TextOf(button->hwnd).size();
        EXPECT_EQ("NYI", title);
        EXPECT_EQ("Not Yet Implemented!", text);
    }
    ForgetUnsavedAnnotations();
}

// Annotations written straight into the page's /Annots array, not as
// objects of their own, keep their edits and deletions through a save: the
// file read again holds what the editor showed.
TEST_F(AnnotationEditorTest, EditsOfAnnotationsInsideThePageDictionaryAreSaved) {
    std::string content = "BT /F1 12 Tf 50 740 Td (Annotated) Tj ET\n";
    std::string path = WriteRaw(
        "tessary-annot-direct.pdf",
        AssemblePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents 5 0 R /Annots [<< /Type /Annot /Subtype /Square /Rect [100 500 300 700] /C [1 0 0] "
            "/Contents (old text) >> << /Type /Annot /Subtype /Text /Rect [400 100 420 120] /Contents (note) >>] >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        }));
    ASSERT_NO_FATAL_FAILURE(OpenEditor(path));
    ASSERT_NE(nullptr, SelectInList(kSquare));
    TypeContents(L"new text");
    ChooseItem(ew->dropDownColor, "Blue");
    ASSERT_NE(nullptr, SelectInList(kText));
    Click(ew->buttonDelete);
    ASSERT_EQ(1, ew->listAnnotations->GetCount());
    Click(ew->buttonSaveToCurrentFile);
    EXPECT_FALSE(HasUnsavedAnnotations(tab));

    std::vector<SavedAnnotation> annots = ReadSavedAnnotations(path);
    ASSERT_EQ(1u, annots.size());
    EXPECT_EQ(kSquare, annots[0].type);
    EXPECT_EQ("new text", annots[0].contents);
    EXPECT_EQ(0xFF0000FFu, annots[0].color);
}
