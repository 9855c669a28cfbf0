// The tab's selected annotation and its annotation editor: opening,
// selecting, deleting, refreshing, closing, saving, and the commands and
// canvas hooks that lead here.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "core/Translations.h"
#include "engines/DocumentHold.h"
#include "engines/EngineCreate.h"
#include "engines/EngineMupdf.h"
#include "toolkit/ButtonCtrl.h"
#include "toolkit/ListBoxCtrl.h"
#include "view/Annotations.h"
#include "view/DisplayModel.h"
#include "ui/annotations/EditAnnotations.h"
#include "ui/services/SaveRename.h"
#include "ui/annotations/EditAnnotationsWindow.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasInput.h"
#include "ui/commands/AnnotationCommands.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/CommandOps.h"
#include "ui/commands/Commands.h"
#include "ui/frame/EngineBridge.h"
#include "ui/frame/Frame.h"
#include "ui/services/DocumentWork.h"
#include "ui/toolbar/Toolbar.h"

namespace {

struct NamedColor {
    const char* name;
    u32 argb;
};

// "Transparent" is no colour; the others are the opaque colours of those
// names
const NamedColor kAnnotColors[kAnnotColorNamesCount] = {
    {"Transparent", 0},          {"Aqua", 0xFF00FFFF},   {"Black", 0xFF000000},  {"Blue", 0xFF0000FF},
    {"Fuchsia", 0xFFFF00FF},     {"Gray", 0xFF808080},   {"Green", 0xFF008000},  {"Lime", 0xFF00FF00},
    {"Maroon", 0xFF800000},      {"Navy", 0xFF000080},   {"Olive", 0xFF808000},  {"Orange", 0xFFFFA500},
    {"Purple", 0xFF800080},      {"Red", 0xFFFF0000},    {"Silver", 0xFFC0C0C0}, {"Teal", 0xFF008080},
    {"White", 0xFFFFFFFF},       {"Yellow", 0xFFFFFF00},
};

constexpr AnnotationType kTypeText = 0;
constexpr AnnotationType kTypeFreeText = 2;
constexpr AnnotationType kFirstTextMarkupType = 8;
constexpr AnnotationType kLastTextMarkupType = 11;

void RerenderIfValid(MainWindow* win) {
    if (IsMainWindowValid(win) && !win->isBeingClosed) {
        MainWindowRerender(win, false);
    }
}

void DeleteEditorTask(EditAnnotationsWindow* ew) {
    delete ew;
}

// the command's point: the LPARAM unless it is 0 or a window (context menus
// pass their owner), else the mouse
Point CommandPoint(MainWindow* win, LPARAM lp) {
    if (lp != 0 && !IsWindow((HWND)lp)) {
        return Point((short)LOWORD(lp), (short)HIWORD(lp));
    }
    return MousePosInCanvas(win);
}

Annotation* AnnotationAtPoint(DisplayModel* dm, Point pt) {
    if (dm->GetPageNoByPoint(pt) <= 0) {
        return nullptr;
    }
    return dm->GetAnnotationAtPos(pt, nullptr);
}

CmdResult OnEditAnnotations(const CommandContext& ctx) {
    WindowTab* tab = ctx.win->CurrentTab();
    DisplayModel* dm = ctx.win->AsFixed();
    if (!tab || !dm || !EngineSupportsAnnotations(dm->GetEngine())) {
        return CmdResult::Refused;
    }
    Annotation* annot = AnnotationAtPoint(dm, CommandPoint(ctx.win, ctx.lp));
    ShowEditAnnotationsWindow(tab, annot, kEditorFocusDefault);
    return CmdResult::Done;
}

CmdResult OnDeleteAnnotation(const CommandContext& ctx) {
    WindowTab* tab = ctx.win->CurrentTab();
    DisplayModel* dm = ctx.win->AsFixed();
    if (!tab || !dm || !EngineSupportsAnnotations(dm->GetEngine())) {
        return CmdResult::Refused;
    }
    Annotation* annot = tab->selectedAnnotation;
    if (!annot) {
        Point pt = MousePosInCanvas(ctx.win);
        if (pt.x != 0 || pt.y != 0) {
            annot = AnnotationAtPoint(dm, pt);
        }
    }
    if (!annot) {
        return CmdResult::Refused;
    }
    DeleteAnnotationAndUpdateUI(tab, annot);
    return CmdResult::Done;
}

void OpenEditorFromCanvas(MainWindow* win, Annotation* annot) {
    ShowEditAnnotationsWindow(win->CurrentTab(), annot, kEditorFocusDefault);
}

bool OnAnnotationCreated(MainWindow* win, Annotation* annot, bool openEditor, int focus) {
    WindowTab* tab = win->CurrentTab();
    if (!tab) {
        return false;
    }
    UpdateAnnotationsList(tab->editAnnotsWindow);
    AnnotationType type = annot->Type();
    if (openEditor || type == kTypeFreeText) {
        ShowEditAnnotationsWindow(tab, annot, focus);
    } else if (type >= kFirstTextMarkupType && type <= kLastTextMarkupType) {
        ToolbarUpdateStateForWindow(win, true);
    } else {
        SetSelectedAnnotation(tab, annot, false, kEditorFocusDefault);
    }
    return true;
}

} // namespace

// --- colour names

const char* AnnotColorNameAt(int idx) {
    if (idx < 0 || idx >= kAnnotColorNamesCount) {
        return nullptr;
    }
    return kAnnotColors[idx].name;
}

const char* AnnotColorName(u32 argb) {
    for (const NamedColor& c : kAnnotColors) {
        if (c.argb == argb) {
            return c.name;
        }
    }
    return nullptr;
}

u32 AnnotColorFromName(const char* name) {
    for (const NamedColor& c : kAnnotColors) {
        if (str::Eq(c.name, name)) {
            return c.argb;
        }
    }
    ParsedColor pc;
    pc.Parse(name);
    return pc.parsedOk ? pc.argb : 0;
}

// --- the tab's editor

EngineMupdf* GetEngineMupdfForTab(WindowTab* tab) {
    DisplayModel* dm = tab ? tab->AsFixed() : nullptr;
    return dm ? AsEngineMupdf(dm->GetEngine()) : nullptr;
}

bool IsAnnotationInDocument(WindowTab* tab, Annotation* annot) {
    return EngineMupdfHasAnnotation(GetEngineMupdfForTab(tab), annot);
}

namespace {

// the tab's editor opened or raised; the document held
void OpenOrRaiseEditor(WindowTab* tab, Annotation* annot, int focus);

// the tab shown in win when the document work was asked for, if it still is
WindowTab* TabOfWork(MainWindow* win, DocController* ctrl) {
    WindowTab* tab = win->CurrentTab();
    return tab && tab->ctrl == ctrl ? tab : nullptr;
}

const char* kShowEditorWork = "ShowEditAnnotationsWindow";

// A new editor lists every annotation of the document: it opens once no
// render or search is in it.
class ShowEditorWork : public DocumentWork {
  public:
    Annotation* annot;
    int focus;
    ShowEditorWork(Annotation* annot, int focus) : annot(annot), focus(focus) {
    }
    void Run(MainWindow* win, DocController* ctrl) override {
        WindowTab* tab = TabOfWork(win, ctrl);
        if (!tab) {
            return;
        }
        if (annot && !IsAnnotationInDocument(tab, annot)) {
            annot = nullptr;
        }
        OpenOrRaiseEditor(tab, annot, focus);
    }
};

// deletes annot and updates the editor; true when it was deleted
bool DeleteAnnotationNow(WindowTab* tab, Annotation* annot);

// the annotation is deleted once no render or search is in the document,
// unless it is gone by then (deleted twice)
class DeleteAnnotationWork : public DocumentWork {
  public:
    WindowTab* tab;
    Annotation* annot;
    bool deleted = false;
    DeleteAnnotationWork(WindowTab* tab, Annotation* annot) : tab(tab), annot(annot) {
    }
    void Run(MainWindow* win, DocController* ctrl) override {
        if (TabOfWork(win, ctrl) == tab && IsAnnotationInDocument(tab, annot)) {
            deleted = DeleteAnnotationNow(tab, annot);
        }
    }
    // the pages drawn with it are out of date; rendering them again waits
    // for a render under way, so not while the document is held
    void AfterRun(MainWindow* win) override {
        if (deleted) {
            RerenderIfValid(win);
        }
    }
};

} // namespace

void ShowEditAnnotationsWindow(WindowTab* tab, Annotation* annot, int focus) {
    if (!tab || !EngineSupportsAnnotations(tab->GetEngine())) {
        return;
    }
    MainWindow* win = tab->win;
    if (!tab->editAnnotsWindow && IsMainWindowValid(win) && win->CurrentTab() == tab) {
        RunWhenDocumentFree(win, kShowEditorWork, new ShowEditorWork(annot, focus));
        return;
    }
    OpenOrRaiseEditor(tab, annot, focus);
}

namespace {
// annot's rectangle on the screen; empty when it is not in view
Rect AnnotationScreenRect(MainWindow* win, Annotation* annot) {
    DisplayModel* dm = win ? win->AsFixed() : nullptr;
    if (!dm || !annot) {
        return Rect();
    }
    Rect r = dm->CvtToScreen(annot->PageNo(), annot->GetRect()).Intersect(win->canvasRc);
    POINT topLeft = {r.x, r.y};
    MapWindowPoints(win->hwndCanvas, HWND_DESKTOP, &topLeft, 1);
    return Rect(topLeft.x, topLeft.y, r.dx, r.dy);
}

// The editor opens to the right of its frame, pulled onto the screen; where
// there is no room it lies over the frame's right part and, owned by the
// frame, stays above it. It must not hide the annotation it was opened for:
// then it goes to the frame's left side when the annotation is clear there.
void KeepAnnotationInSight(EditAnnotationsWindow* ew, MainWindow* win, Annotation* annot) {
    Rect annotRect = AnnotationScreenRect(win, annot);
    Rect right = WindowRect(ew->hwnd);
    if (annotRect.IsEmpty() || right.Intersect(annotRect).IsEmpty()) {
        return;
    }
    Rect frame = WindowRect(win->hwndFrame);
    Rect left = Rect(frame.x - right.dx, right.y, right.dx, right.dy);
    left = ShiftRectToWorkArea(left, win->hwndFrame, true);
    if (left.Intersect(annotRect).IsEmpty()) {
        SetWindowPos(ew->hwnd, nullptr, left.x, left.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void OpenOrRaiseEditor(WindowTab* tab, Annotation* annot, int focus) {
    MainWindow* win = tab->win;
    Annotation* lastDown = win ? win->annotationOnLastButtonDown : nullptr;
    if (EditAnnotationsWindow* ew = tab->editAnnotsWindow) {
        BringWindowToTopNoActivate(ew->hwnd);
        SetForegroundWindow(ew->hwnd);
        if (ew->listAnnotations->GetCount() > 0) {
            HwndSetFocus(ew->listAnnotations->hwnd);
        }
        if (annot) {
            SetSelectedAnnotation(tab, annot, annot != lastDown, focus);
        }
        return;
    }
    // reopened, it goes back where it was closed
    bool placedBefore = tab->editAnnotsWindowPos.dx != 0 && tab->editAnnotsWindowPos.dy != 0;
    auto ew = new EditAnnotationsWindow();
    if (!ew->Create(tab)) {
        delete ew;
        return;
    }
    if (!annot) {
        annot = tab->selectedAnnotation;
    }
    if (!placedBefore) {
        KeepAnnotationInSight(ew, win, annot);
    }
    // the user picked it where it is: no scrolling for the first showing
    ew->skipGoToPage = annot != nullptr;
    bool preferEdit = annot != lastDown;
    if (annot) {
        SetSelectedAnnotation(tab, annot, preferEdit, focus);
    }
    ShowWindow(ew->hwnd, SW_SHOW);
    // asked for from the frame: it must not open behind it
    SetForegroundWindow(ew->hwnd);
    // a hidden editor could not take the focus when its selection was shown
    ew->FocusFor(annot, preferEdit, focus);
}

} // namespace

namespace {
void RaiseEditorsTask(MainWindow* win) {
    if (!IsMainWindowValid(win) || win->isBeingClosed) {
        return;
    }
    for (WindowTab* tab : win->tabs) {
        EditAnnotationsWindow* ew = tab->editAnnotsWindow;
        if (ew && ew->hwnd && IsWindowVisible(ew->hwnd)) {
            SetWindowPos(ew->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
        }
    }
}
} // namespace

void KeepAnnotationEditorsAbove(MainWindow* win) {
    bool hasEditor = false;
    for (WindowTab* tab : win->tabs) {
        hasEditor = hasEditor || tab->editAnnotsWindow;
    }
    if (hasEditor) {
        uitask::Post(MkFnCallback(RaiseEditorsTask, win), "TaskRaiseAnnotationEditors");
    }
}

void UpdateEditAnnotationsWindowTitle(WindowTab* tab) {
    EditAnnotationsWindow* ew = tab ? tab->editAnnotsWindow : nullptr;
    if (!ew || !ew->hwnd) {
        return;
    }
    char* title = str::Format("%s: %s", GetTranslation("Annotations"), tab->GetTabTitle());
    HwndSetText(ew->hwnd, title);
    str::Free(title);
}

void SetSelectedAnnotation(WindowTab* tab, Annotation* annot, bool preferEdit, int focus) {
    if (!tab) {
        return;
    }
    MainWindow* win = tab->win;
    EditAnnotationsWindow* ew = tab->editAnnotsWindow;
    bool changed = annot != tab->selectedAnnotation;
    if (changed) {
        tab->selectedAnnotation = annot;
        tab->scrolledToSelectedAnnotation = false;
    }
    if (ew) {
        UpdateUIForSelectedAnnotation(ew, annot, preferEdit, focus);
        if (changed) {
            BringWindowToTopNoActivate(ew->hwnd);
        }
    }
    // The selection's frame is painted over the pages: a repaint shows it.
    // Rendering the pages again would first wait for a render in flight,
    // and a render that spins would keep the click waiting.
    if (IsMainWindowValid(win) && !win->isBeingClosed) {
        ScheduleRepaint(win, 0);
    }
    if (IsMainWindowValid(win)) {
        ToolbarUpdateStateForWindow(win, true);
    }
}

void DeleteAnnotationAndUpdateUI(WindowTab* tab, Annotation* annot) {
    if (!tab || !annot) {
        return;
    }
    MainWindow* win = tab->win;
    if (IsMainWindowValid(win) && win->CurrentTab() == tab) {
        RunWhenDocumentFree(win, nullptr, new DeleteAnnotationWork(tab, annot));
        return;
    }
    if (DeleteAnnotationNow(tab, annot)) {
        RerenderIfValid(tab->win);
    }
}

namespace {
bool DeleteAnnotationNow(WindowTab* tab, Annotation* annot) {
    Annotation* previous = tab->selectedAnnotation;
    if (!DeleteAnnotation(annot)) {
        return false;
    }
    // the canvas remembers annotations under the pointer: none may outlive
    // the deleted one
    if (MainWindow* win = tab->win) {
        if (win->annotationOnLastButtonDown == annot) {
            win->annotationOnLastButtonDown = nullptr;
        }
        if (win->annotationBeingMoved == annot) {
            win->annotationBeingMoved = nullptr;
        }
    }
    UpdateAnnotationsList(tab->editAnnotsWindow);
    SetSelectedAnnotation(tab, annot == previous ? nullptr : previous, false, kEditorFocusDefault);
    // DeleteAnnotation handed the record over to us
    delete annot;
    return true;
}
} // namespace

namespace {
const char* kListAnnotationsWork = "ListAnnotations";

// The editor's list read again once no render or search is in the
// document; the selection it could not show meanwhile is shown then.
class ListAnnotationsWork : public DocumentWork {
  public:
    WindowTab* tab;
    explicit ListAnnotationsWork(WindowTab* tab) : tab(tab) {
    }
    void Run(MainWindow* win, DocController* ctrl) override {
        if (TabOfWork(win, ctrl) != tab || !tab->editAnnotsWindow) {
            return;
        }
        UpdateAnnotationsList(tab->editAnnotsWindow);
        if (tab->selectedAnnotation) {
            UpdateUIForSelectedAnnotation(tab->editAnnotsWindow, tab->selectedAnnotation, false,
                                          kEditorFocusDefault);
        }
    }
};

// The list reads every page's annotations, which waits for the document:
// while another thread has the document, the list of the tab shown is read
// once it is free (false). A tab not shown has no render in its document;
// its list is read at once, as the editor of that tab asks for it.
bool ListAnnotationsUnlessBusy(EditAnnotationsWindow* ew, EngineMupdf* engine) {
    DocumentHold hold(engine);
    MainWindow* win = ew->tab->win;
    if (hold.Busy() && IsMainWindowValid(win) && win->CurrentTab() == ew->tab) {
        RunOnceDocumentFree(win, kListAnnotationsWork, new ListAnnotationsWork(ew->tab));
        return false;
    }
    ew->annotations.Reset();
    engine->GetAnnotations(ew->annotations);
    return true;
}
} // namespace

void UpdateAnnotationsList(EditAnnotationsWindow* ew) {
    if (!ew) {
        return;
    }
    EngineMupdf* engine = GetEngineMupdfForTab(ew->tab);
    if (!engine) {
        ew->annotations.Reset();
    } else if (!ListAnnotationsUnlessBusy(ew, engine)) {
        return;
    }
    auto model = new ListBoxModelStrings();
    for (Annotation* a : ew->annotations) {
        const char* page = str::FormatTemp(GetTranslation("page %d,"), a->PageNo());
        model->strings.Append(str::FormatTemp("%s %s", page, AnnotationTypeName(a->Type())));
    }
    HWND hwndList = ew->listAnnotations->hwnd;
    int top = (int)SendMessageW(hwndList, LB_GETTOPINDEX, 0, 0);
    ew->listAnnotations->SetModel(model);
    top = std::min(top, ew->annotations.Isize() - 1);
    if (top >= 0) {
        SendMessageW(hwndList, LB_SETTOPINDEX, (WPARAM)top, 0);
    }
    UpdateAnnotationsSaveButtons(ew);
}

void UpdateAnnotationsSaveButtons(EditAnnotationsWindow* ew) {
    if (!ew) {
        return;
    }
    EngineMupdf* engine = GetEngineMupdfForTab(ew->tab);
    bool unsaved = false;
    if (engine) {
        unsaved = engine->HasUnsavedAnnotations();
    } else if (ew->tab) {
        ReportIf(true);
    }
    ew->buttonSaveToCurrentFile->SetIsEnabled(unsaved);
    ew->buttonSaveToNewFile->SetIsEnabled(unsaved);
}

bool WindowTab::CloseEditAnnotsWindow(WindowTab* tab) {
    EditAnnotationsWindow* ew = tab ? tab->editAnnotsWindow : nullptr;
    if (!ew) {
        return false;
    }
    ew->DetachFromTab();
    // This may run inside the editor's own window procedure (its close
    // button, a save from its buttons): the object goes once that returns.
    if (ew->hwnd) {
        ShowWindow(ew->hwnd, SW_HIDE);
    }
    if (!uitask::Post(MkFnCallback(DeleteEditorTask, ew), "DeleteEditAnnotationsWindow")) {
        delete ew;
    }
    return true;
}

bool SaveAnnotationsFromEditor(WindowTab* tab, bool toNewFile) {
    if (!GetEngineMupdfForTab(tab)) {
        return false;
    }
    // the window's saving asks, writes, reloads and notifies as the menu does
    bool ok = toNewFile ? SaveAnnotationsToNewFile(tab) : SaveAnnotationsToExistingFile(tab);
    if (tab->editAnnotsWindow) {
        UpdateAnnotationsSaveButtons(tab->editAnnotsWindow);
    }
    return ok;
}

void RegisterAnnotationEditor() {
    SetCommandHandler(CmdEditAnnotations, OnEditAnnotations);
    SetCommandHandler(CmdDeleteAnnotation, OnDeleteAnnotation);
    gOpenAnnotationEditor = OpenEditorFromCanvas;
    gAnnotationCreatedHook = OnAnnotationCreated;
}
