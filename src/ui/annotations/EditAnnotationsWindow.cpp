// The annotation editor window: its controls, how they show the selected
// annotation, and their change handlers, which change the annotation at once
// and re-render the frame.
#include "base/BaseUtil.h"
#include "base/StrConv.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "core/Translations.h"
#include "core/UiFonts.h"
#include "engines/EngineMupdf.h"
#include "toolkit/BoxLayout.h"
#include "toolkit/ButtonCtrl.h"
#include "toolkit/DropDownCtrl.h"
#include "toolkit/EditCtrl.h"
#include "toolkit/LayoutNodes.h"
#include "toolkit/ListBoxCtrl.h"
#include "toolkit/StaticCtrl.h"
#include "toolkit/TrackbarCtrl.h"
#include "view/Annotations.h"
#include "view/DisplayModel.h"
#include "ui/annotations/EditAnnotations.h"
#include "ui/annotations/EditAnnotationsWindow.h"
#include "ui/chrome/DarkModeKit.h"
#include "ui/chrome/Theme.h"
#include "ui/frame/Frame.h"
#include "ui/services/DocumentWork.h"
#include "ui/toolbar/Toolbar.h"

#include <time.h>

namespace {

// The annotation types this window treats specially. ShowTypeSpecificControls and kIconLists
// compare them with what Annotation::Type returns, so the values must stay those of the engine's
// own type numbers.
constexpr AnnotationType kTypeText = 0;
constexpr AnnotationType kTypeFreeText = 2;
constexpr AnnotationType kTypeLine = 3;
constexpr AnnotationType kTypeHighlight = 8;
constexpr AnnotationType kTypeStamp = 13;
constexpr AnnotationType kTypeFileAttachment = 17;
constexpr AnnotationType kTypeSound = 18;

// The ends of the text size, border and opacity trackbars. A border width read from the document
// is clamped to this range before it is shown.
constexpr int kTextSizeMin = 8;
constexpr int kTextSizeMax = 36;
constexpr int kBorderMax = 12;
constexpr int kOpacityMax = 255;
// the editor is at least this wide when first placed
constexpr int kEditorMinDx = 520;
// the height when neither a saved size nor the canvas gives one
constexpr int kEditorDefaultDy = 720;
// The contents box is kept to this width even though the column stretches its children, and it
// asks for this many lines of height.
constexpr int kContentsEditMaxDx = 150;
constexpr int kContentsEditLines = 5;
// strftime's buffer for the modification date
constexpr int kMaxDateLen = 100;

// The position in this list is the value stored: ApplyQuadding passes the index on as it is, so
// "Center" is written as 1. Only the captions are translated, and the order must not change.
const char* kTextAlignments[] = {"Left", "Center", "Right"};
// kFontsShown and kFontsStored are read with the same index: choosing "Helvetica", item 1, writes
// "Helv". A font added to one list must be added to the other at the same place.
const char* kFontsShown[] = {"Courier", "Helvetica", "TimesRoman"};
const char* kFontsStored[] = {"Cour", "Helv", "TiRo"};
// As with the alignments, the index is the value given to the annotation: "Circle" is sent as 2,
// and a style read as 2 selects "Circle". Sorting the names would change what gets written.
const char* kLineEndings[] = {"None",      "Square",      "Circle", "Diamond",      "OpenArrow",
                              "ClosedArrow", "Butt", "ROpenArrow", "RClosedArrow", "Slash"};
// Icon names go into the document as the text shown here and are compared with the name read back,
// so the four icon lists are shown untranslated.
const char* kIconsText[] = {"Comment", "Help", "Insert", "Key", "NewParagraph", "Note", "Paragraph"};
const char* kIconsStamp[] = {"Approved",     "AsIs",  "Confidential",     "Departmental",        "Draft",
                             "Experimental", "Expired", "Final",          "ForComment",          "ForPublicRelease",
                             "NotApproved",  "NotForPublicRelease", "Sold", "TopSecret"};
const char* kIconsFileAttachment[] = {"Graph", "Paperclip", "PushPin", "Tag"};
const char* kIconsSound[] = {"Speaker", "Mic"};

// Ties an annotation type to its icon names. The count is kept beside the pointer because the four
// arrays differ in length and a pointer does not carry it.
struct IconList {
    AnnotationType type;
    const char** names;
    int count;
};

const IconList kIconLists[] = {
    {kTypeText, kIconsText, (int)dimof(kIconsText)},
    {kTypeStamp, kIconsStamp, (int)dimof(kIconsStamp)},
    {kTypeFileAttachment, kIconsFileAttachment, (int)dimof(kIconsFileAttachment)},
    {kTypeSound, kIconsSound, (int)dimof(kIconsSound)},
};

// Null means the type has no choice of icons; ShowTypeSpecificControls then neither asks for an
// icon name nor shows the icon row.
const IconList* IconListFor(AnnotationType type) {
    for (const IconList& l : kIconLists) {
        if (l.type == type) {
            return &l;
        }
    }
    return nullptr;
}

// translate is for lists whose index is what gets stored. Where the item's text itself is stored
// or compared, as with icons, it must be false, or a translated word would end up in the document.
void SetDropDownItems(DropDownCtrl* dd, const char** names, int count, bool translate) {
    StrVec items;
    for (int i = 0; i < count; i++) {
        items.Append(translate ? GetTranslation(names[i]) : names[i]);
    }
    dd->SetItems(items);
}

// Gives -1 for a name that is not listed. The callers differ in what they make of that: an unknown
// font hides its row, an unknown icon selects the first item.
int IndexOf(const char** names, int count, const char* s) {
    for (int i = 0; i < count; i++) {
        if (str::Eq(names[i], s)) {
            return i;
        }
    }
    return -1;
}

// the 18 colour names, and the colour's own hexadecimal form (kept in extra)
// as a 19th item when it has no name
void FillColorDropDown(DropDownCtrl* dd, u32 color, Str& extra) {
    StrVec items;
    for (int i = 0; i < kAnnotColorNamesCount; i++) {
        items.Append(AnnotColorNameAt(i));
    }
    // The name is found only for an exact match, alpha included: 0xFFFF0000 is "Red", 0x80FF0000
    // has no name. A value of 0 is "Transparent".
    const char* name = AnnotColorName(color);
    int sel = -1;
    extra.Reset();
    if (name) {
        sel = items.Find(StrSpan(name));
    } else {
        // A colour without a name loses its alpha here and is added after the 18 names. For
        // 0xFF123456 the part written out is 0x123456, and the selection becomes item 18, the last
        // one.
        SerializeColor(color & 0xffffff, extra);
        sel = items.Size();
        items.Append(extra.Get());
    }
    dd->SetItems(items);
    dd->SetCurrentSelection(sel);
}

// the selected item's colour; false when nothing is selected
bool SelectedColor(DropDownCtrl* dd, u32* color) {
    // The result has to be separate from the colour, since "Transparent" is a valid choice whose
    // value is 0. When nothing is selected, *color is left as it was.
    int idx = dd->GetCurrentSelection();
    if (idx < 0 || idx >= dd->items.Size()) {
        return false;
    }
    *color = AnnotColorFromName(dd->items.At(idx));
    return true;
}

// the tab's selected annotation while it has an engine to change it in
Annotation* AnnotToChange(EditAnnotationsWindow* ew) {
    // tab is null once DetachFromTab has run, while the hidden window still waits to be deleted. A
    // control that reports a change in that time gets null here and changes nothing.
    WindowTab* tab = ew->tab;
    if (!tab || !tab->selectedAnnotation || !GetEngineMupdfForTab(tab)) {
        return nullptr;
    }
    return tab->selectedAnnotation;
}

// the pages are rendered again once the document is no longer held
// (AnnotChangeWork::AfterRun): that waits for a render under way
bool AfterChange(EditAnnotationsWindow* ew) {
    // ew is null when the editor was closed before the change was made.
    // UpdateAnnotationsSaveButtons accepts that, so the Apply functions can pass it on unchecked.
    UpdateAnnotationsSaveButtons(ew);
    return true;
}

// The label is set to the finished text, so fmt needs exactly one integer placeholder, and a
// translation of it has to keep that placeholder.
void SetLabelNumber(StaticCtrl* label, const char* fmt, int n) {
    label->SetText(str::FormatTemp(fmt, n));
}

// One change the user made in the editor: the value as the control had it
// then, made in the document once no render or search is in it. The
// editor may be gone by then (null); the change is still made.
struct AnnotChange {
    // Plain data without a destructor: it is copied into AnnotChangeWork, and both copies hold the
    // same text pointer. Only the work frees it; a destructor added here would free it twice.
    WindowTab* tab = nullptr;
    Annotation* annot = nullptr;
    // An index, a size, a width, an opacity or a colour, depending on the Apply function that
    // reads it. It is 64 bits wide so that a colour such as 0xFF0000FF passes through as
    // 4278190335 and is cast back to u32 unchanged.
    i64 value = 0;
    char* text = nullptr; // owned
};
// true when the pages are to be rendered again at once
using ApplyChangeFn = bool (*)(EditAnnotationsWindow* ew, const AnnotChange& c);

// Carries one change from the control's handler to the moment the document is free. Run makes the
// change while the document is held; AfterRun renders the pages once the hold is over, because
// rendering waits for a render under way.
class AnnotChangeWork : public DocumentWork {
  public:
    ApplyChangeFn apply;
    AnnotChange change;
    // Stays false when Run gives up early, so a change that was dropped causes no rendering.
    bool rerender = false;
    AnnotChangeWork(ApplyChangeFn apply, const AnnotChange& change) : apply(apply), change(change) {
    }
    ~AnnotChangeWork() override {
        str::Free(change.text);
    }
    void Run(MainWindow*, DocController* ctrl) override {
        // The tab may show another document by the time this runs. The controller is compared
        // first, then the annotation is looked up in the document, and only after both checks is
        // its pointer used.
        WindowTab* tab = change.tab;
        // the annotation may have been deleted by work that ran before
        if (tab->ctrl != ctrl || !IsAnnotationInDocument(tab, change.annot)) {
            return;
        }
        // The editor is taken from the tab now, not remembered from when the change was asked for:
        // it may have been closed since, or closed and opened again as a new window.
        rerender = apply(tab->editAnnotsWindow, change);
    }
    void AfterRun(MainWindow* win) override {
        if (rerender) {
            MainWindowRerender(win, false);
        }
    }
};

// makes the change now when the document is free, else once it is
void ChangeAnnotation(EditAnnotationsWindow* ew, ApplyChangeFn apply, i64 value, const char* text = nullptr) {
    Annotation* annot = AnnotToChange(ew);
    if (!annot || !IsMainWindowValid(ew->tab->win)) {
        return;
    }
    // The text is duplicated because it comes from the temporary allocator or from a drop-down's
    // item, and the work may run long after the handler has returned. The work owns the copy.
    AnnotChange c{ew->tab, annot, value, str::Dup(text)};
    RunWhenDocumentFree(ew->tab->win, nullptr, new AnnotChangeWork(apply, c));
}

// --- change handlers: each reads its control; the Apply functions change
// the document

void OnListSelectionChanged(EditAnnotationsWindow* ew) {
    ew->ListBoxSelectionChanged();
}

// The one Apply function that normally returns false: a page render for every typed character
// would be wasteful, so the timer does it after a pause.
bool ApplyContents(EditAnnotationsWindow* ew, const AnnotChange& c) {
    SetContents(c.annot, c.text);
    UpdateAnnotationsSaveButtons(ew);
    // With the editor gone there is no window to carry the timer, so the pages are rendered as
    // soon as the work is done.
    if (!ew) {
        return true;
    }
    // typing renders the pages again once it pauses
    ew->StartContentsRerenderTimer();
    return false;
}

void OnContentsChanged(EditAnnotationsWindow* ew) {
    // The document gets plain "\n" line breaks while the edit control uses "\r\n": "a\r\nb" is
    // stored as "a\nb". ShowCommonFacts converts the other way.
    char* text = str::Replace(GetTempAllocator(), ew->editContents->GetText(), "\r\n", "\n");
    ChangeAnnotation(ew, ApplyContents, 0, text);
}

bool ApplyQuadding(EditAnnotationsWindow* ew, const AnnotChange& c) {
    SetQuadding(c.annot, (int)c.value);
    return AfterChange(ew);
}

void OnTextAlignmentChanged(EditAnnotationsWindow* ew) {
    int idx = ew->dropDownTextAlignment->GetCurrentSelection();
    if (idx >= 0) {
        ChangeAnnotation(ew, ApplyQuadding, idx);
    }
}

bool ApplyTextFont(EditAnnotationsWindow* ew, const AnnotChange& c) {
    // The index is not checked here. OnTextFontChanged lets only positions inside kFontsStored
    // through, and any new caller has to do the same.
    SetDefaultAppearanceFontName(c.annot, kFontsStored[c.value]);
    return AfterChange(ew);
}

void OnTextFontChanged(EditAnnotationsWindow* ew) {
    int idx = ew->dropDownTextFont->GetCurrentSelection();
    if (idx >= 0 && idx < (int)dimof(kFontsStored)) {
        ChangeAnnotation(ew, ApplyTextFont, idx);
    }
}

bool ApplyTextSize(EditAnnotationsWindow* ew, const AnnotChange& c) {
    SetDefaultAppearanceTextSize(c.annot, (int)c.value);
    return AfterChange(ew);
}

// Runs while the thumb is being dragged. The label follows at once, even when the document is busy
// and the change itself has to wait; the same goes for the border and the opacity.
void OnTextSizeChanging(EditAnnotationsWindow* ew, TrackbarPosChangingEvent* ev) {
    SetLabelNumber(ew->staticTextSize, GetTranslation("Text Size: %d"), ev->pos);
    ChangeAnnotation(ew, ApplyTextSize, ev->pos);
}

bool ApplyTextColor(EditAnnotationsWindow* ew, const AnnotChange& c) {
    SetDefaultAppearanceTextColor(c.annot, (u32)c.value);
    return AfterChange(ew);
}

// The colour is resolved from the item's text here, so the queued change holds a number and does
// not depend on what the drop-down lists later.
void OnTextColorChanged(EditAnnotationsWindow* ew) {
    u32 col = 0;
    if (SelectedColor(ew->dropDownTextColor, &col)) {
        ChangeAnnotation(ew, ApplyTextColor, col);
    }
}

// The chosen index is the line ending value itself, in the order of kLineEndings; ApplyLineEnd
// relies on the same order for the other end.
bool ApplyLineStart(EditAnnotationsWindow* ew, const AnnotChange& c) {
    c.annot->SetLineEndingStart((int)c.value);
    return AfterChange(ew);
}

void OnLineStartChanged(EditAnnotationsWindow* ew) {
    int idx = ew->dropDownLineStart->GetCurrentSelection();
    if (idx >= 0) {
        ChangeAnnotation(ew, ApplyLineStart, idx);
    }
}

bool ApplyLineEnd(EditAnnotationsWindow* ew, const AnnotChange& c) {
    c.annot->SetLineEndingEnd((int)c.value);
    return AfterChange(ew);
}

void OnLineEndChanged(EditAnnotationsWindow* ew) {
    int idx = ew->dropDownLineEnd->GetCurrentSelection();
    if (idx >= 0) {
        ChangeAnnotation(ew, ApplyLineEnd, idx);
    }
}

bool ApplyIcon(EditAnnotationsWindow* ew, const AnnotChange& c) {
    SetIconName(c.annot, c.text);
    return AfterChange(ew);
}

void OnIconChanged(EditAnnotationsWindow* ew) {
    int idx = ew->dropDownIcon->GetCurrentSelection();
    if (idx >= 0 && idx < ew->dropDownIcon->items.Size()) {
        // The name is passed, not the index: the drop-down is refilled for each type of
        // annotation, so an index could mean another icon by the time the change is made.
        ChangeAnnotation(ew, ApplyIcon, 0, ew->dropDownIcon->items.At(idx));
    }
}

bool ApplyBorder(EditAnnotationsWindow* ew, const AnnotChange& c) {
    SetBorderWidth(c.annot, (int)c.value);
    return AfterChange(ew);
}

void OnBorderChanging(EditAnnotationsWindow* ew, TrackbarPosChangingEvent* ev) {
    SetLabelNumber(ew->staticBorder, GetTranslation("Border: %d"), ev->pos);
    ChangeAnnotation(ew, ApplyBorder, ev->pos);
}

bool ApplyColor(EditAnnotationsWindow* ew, const AnnotChange& c) {
    c.annot->SetColor((u32)c.value);
    return AfterChange(ew);
}

void OnColorChanged(EditAnnotationsWindow* ew) {
    u32 col = 0;
    if (SelectedColor(ew->dropDownColor, &col)) {
        ChangeAnnotation(ew, ApplyColor, col);
    }
}

bool ApplyInteriorColor(EditAnnotationsWindow* ew, const AnnotChange& c) {
    c.annot->SetInteriorColor((u32)c.value);
    return AfterChange(ew);
}

void OnInteriorColorChanged(EditAnnotationsWindow* ew) {
    u32 col = 0;
    if (SelectedColor(ew->dropDownInteriorColor, &col)) {
        ChangeAnnotation(ew, ApplyInteriorColor, col);
    }
}

bool ApplyOpacity(EditAnnotationsWindow* ew, const AnnotChange& c) {
    SetOpacity(c.annot, (int)c.value);
    return AfterChange(ew);
}

void OnOpacityChanging(EditAnnotationsWindow* ew, TrackbarPosChangingEvent* ev) {
    SetLabelNumber(ew->staticOpacity, GetTranslation("Opacity: %d"), ev->pos);
    ChangeAnnotation(ew, ApplyOpacity, ev->pos);
}

void OnAttachmentButton(EditAnnotationsWindow* ew) {
    ReportIf(!ew->tab || !ew->tab->selectedAnnotation);
    MessageBoxW(ew->hwnd, ToWStrTemp(GetTranslation("Not Yet Implemented!")), L"NYI",
                MB_OK | MB_ICONWARNING | MessageBoxRtlFlags());
}

void OnDeleteButton(EditAnnotationsWindow* ew) {
    ReportIf(!ew->tab || !ew->tab->selectedAnnotation);
    ew->DeleteSelected();
}

void OnSaveToCurrentFile(EditAnnotationsWindow* ew) {
    if (ew->tab) {
        // Saving can close this editor, so nothing after this call may use ew; the same holds for
        // saving to a new file.
        SaveAnnotationsFromEditor(ew->tab, false);
    }
}

void OnSaveToNewFile(EditAnnotationsWindow* ew) {
    if (ew->tab) {
        SaveAnnotationsFromEditor(ew->tab, true);
    }
}

// --- building the controls

struct ControlMaker {
    // What every control is created with. Each maker method creates its control, connects the
    // handler and appends the control to box, so the order of the calls in Create is the order on
    // the window from top to bottom.
    HWND parent;
    HFONT font;
    bool rtl;
    VBox* box;

    template <typename T>
    T* Add(T* w, int insetTop) {
        // A negative inset leaves the control's own insets alone, while 0 would set all four to
        // zero.
        if (insetTop >= 0) {
            w->SetInsetsPt(insetTop, 0, 0, 0);
        }
        // The box is part of the window's layout, which takes the control objects with it when it
        // goes. The pointers kept in the editor's fields therefore only borrow them.
        box->AddChild(w);
        return w;
    }

    StaticCtrl* Static(const char* text, int insetTop = -1) {
        auto w = new StaticCtrl();
        StaticCreateArgs args;
        args.parent = parent;
        args.font = font;
        args.text = text;
        args.isRtl = rtl;
        w->Create(args);
        return Add(w, insetTop);
    }

    DropDownCtrl* DropDown(EditAnnotationsWindow* ew, void (*onChange)(EditAnnotationsWindow*), int insetTop = 4) {
        auto w = new DropDownCtrl();
        DropDownCreateArgs args;
        args.parent = parent;
        args.font = font;
        args.isRtl = rtl;
        w->Create(args);
        // Connected after Create, so nothing that happens while the control is being made reaches
        // the handler. ew is kept as a plain pointer and has to outlive the control.
        w->onSelectionChanged = MkFnCallback(onChange, ew);
        return Add(w, insetTop);
    }

    TrackbarCtrl* Trackbar(EditAnnotationsWindow* ew, int lo, int hi,
                           void (*onChange)(EditAnnotationsWindow*, TrackbarPosChangingEvent*), int insetTop) {
        auto w = new TrackbarCtrl();
        TrackbarCreateArgs args;
        args.parent = parent;
        args.font = font;
        args.isRtl = rtl;
        args.isHorizontal = true;
        args.rangeMin = lo;
        args.rangeMax = hi;
        w->Create(args);
        w->onPosChanging = MkFnCallback(onChange, ew);
        return Add(w, insetTop);
    }

    ButtonCtrl* Button(EditAnnotationsWindow* ew, const char* text, void (*onClick)(EditAnnotationsWindow*),
                       int insetTop) {
        auto w = new ButtonCtrl();
        ButtonCreateArgs args;
        args.parent = parent;
        args.font = font;
        args.text = text;
        args.isRtl = rtl;
        ReportIf(!w->Create(args));
        w->onClicked = MkFnCallback(onClick, ew);
        return Add(w, insetTop);
    }
};

// the height the editor opens with: the remembered one, the canvas's, or a
// default
int InitialEditorDy(WindowTab* tab) {
    // A height of 0 means that no position has been saved for this tab. A saved 600 is used as it
    // is; with nothing saved and a canvas without height the result is 720.
    int dy = tab->editAnnotsWindowPos.dy;
    if (dy == 0) {
        dy = tab->win ? ClientRect(tab->win->hwndCanvas).dy : 0;
        if (dy < 1) {
            dy = kEditorDefaultDy;
        }
    }
    return dy;
}

void OnEditorClose(EditAnnotationsWindow* ew, WndCloseEvent* ev) {
    // the window is deleted later, outside its own window procedure
    ev->e->didHandle = true;
    WindowTab* tab = ew->tab;
    // Read before the close, because closing detaches the editor and clears ew->tab.
    MainWindow* win = tab ? tab->win : nullptr;
    // An editor that is already detached has no tab to close it through, so it is just hidden.
    if (!tab || !WindowTab::CloseEditAnnotsWindow(tab)) {
        ShowWindow(ew->hwnd, SW_HIDE);
        return;
    }
    if (IsMainWindowValid(win)) {
        // Sends the user back to the frame the editor belonged to, now that the editor is hidden.
        SetActiveWindow(win->hwndFrame);
    }
}

// every control but the list and the save buttons, which always show
void HideEditControls(EditAnnotationsWindow* ew) {
    // The functions that show an annotation only ever make controls visible; this is the one place
    // that hides them. A control missing from the list would stay on screen from the previous
    // annotation. All of them must have been created before the first call.
    WindowBase* controls[] = {ew->staticRect,          ew->staticAuthor,          ew->staticDate,
                              ew->staticPopup,         ew->staticContents,        ew->editContents,
                              ew->staticTextAlignment, ew->dropDownTextAlignment, ew->staticTextFont,
                              ew->dropDownTextFont,    ew->staticTextSize,        ew->trackbarTextSize,
                              ew->staticTextColor,     ew->dropDownTextColor,     ew->staticLineStart,
                              ew->dropDownLineStart,   ew->staticLineEnd,         ew->dropDownLineEnd,
                              ew->staticIcon,          ew->dropDownIcon,          ew->staticBorder,
                              ew->trackbarBorder,      ew->staticColor,           ew->dropDownColor,
                              ew->staticInteriorColor, ew->dropDownInteriorColor, ew->staticOpacity,
                              ew->trackbarOpacity,     ew->buttonSaveAttachment,  ew->buttonEmbedAttachment,
                              ew->buttonDelete};
    for (WindowBase* w : controls) {
        w->SetIsVisible(false);
    }
}

// the controls Tab cycles through, in order, that are visible now and can
// take the keys (a disabled save button cannot: Tab would stop before it)
int TabStops(EditAnnotationsWindow* ew, WindowBase** out, int cap) {
    // The order follows the layout from top to bottom. A new control that takes the keyboard has
    // to be added here too, or Tab will skip it.
    WindowBase* all[] = {ew->listAnnotations,       ew->editContents,          ew->dropDownTextAlignment,
                         ew->dropDownTextFont,      ew->trackbarTextSize,      ew->dropDownTextColor,
                         ew->dropDownLineStart,     ew->dropDownLineEnd,       ew->dropDownIcon,
                         ew->trackbarBorder,        ew->dropDownColor,         ew->dropDownInteriorColor,
                         ew->trackbarOpacity,       ew->buttonSaveAttachment,  ew->buttonEmbedAttachment,
                         ew->buttonDelete,          ew->buttonSaveToCurrentFile, ew->buttonSaveToNewFile};
    int n = 0;
    for (WindowBase* w : all) {
        if (n < cap && w->IsVisible() && IsWindowEnabled(w->hwnd)) {
            out[n++] = w;
        }
    }
    return n;
}

void MoveFocusByTab(EditAnnotationsWindow* ew, bool back) {
    // Has room for more than the 18 controls that TabStops lists, so none is cut off by the limit;
    // it has to grow if that list outgrows it.
    WindowBase* stops[24];
    int n = TabStops(ew, stops, (int)dimof(stops));
    if (n == 0) {
        return;
    }
    HWND focused = GetFocus();
    int cur = -1;
    for (int i = 0; i < n; i++) {
        // The focus may be in a child window of the control, which still counts as the control
        // itself.
        if (stops[i]->hwnd == focused || IsChild(stops[i]->hwnd, focused)) {
            cur = i;
            break;
        }
    }
    int next;
    if (cur < 0) {
        // With the focus on none of the stops, Tab starts at the first and Shift+Tab at the last.
        next = back ? n - 1 : 0;
    } else {
        // Going back adds n - 1 instead of subtracting 1, so the value never turns negative before
        // the remainder is taken. With 5 stops, back from 0 gives (0 + 4) % 5 = 4, and forward
        // from 4 gives (4 + 1) % 5 = 0.
        next = (cur + (back ? n - 1 : 1)) % n;
    }
    HwndSetFocus(stops[next]->hwnd);
}

bool IsKeyDown(int vk) {
    // The high bit says that the key is down. GetKeyState answers for the moment of the message
    // being handled, so a modifier released just afterwards still counts.
    return (GetKeyState(vk) & 0x8000) != 0;
}

// "Date: 2024-01-31 12:00 UTC"; false when the date has no such form (a
// value from the document that the C library cannot convert)
bool FormatModificationDate(time_t t, Str& out) {
    // gmtime returns null for a time it cannot convert. The date is broken down in UTC to agree
    // with the "UTC" written in the format below.
    struct tm* tm = gmtime(&t);
    if (!tm) {
        return false;
    }
    char buf[kMaxDateLen + 1] = {};
    // strftime returns 0 when the text does not fit, and the buffer cannot be relied on then. out
    // is appended to only after both conversions have worked, so a failure leaves it unchanged.
    if (strftime(buf, kMaxDateLen, "%Y-%m-%d %H:%M UTC", tm) == 0) {
        return false;
    }
    out.Append(GetTranslation("Date:"));
    out.Append(" ");
    out.Append(buf);
    return true;
}

} // namespace

// --- the window

EditAnnotationsWindow::~EditAnnotationsWindow() {
    // The window still exists at this point, so its timer can be stopped before the object behind
    // it is gone.
    if (contentsTimerPending && hwnd) {
        KillTimer(hwnd, kContentsRerenderTimerId);
    }
    // Does nothing when the editor was closed through its tab, which has detached it already. When
    // it is deleted in another way, this keeps the tab from holding a dangling pointer.
    DetachFromTab();
    // the layout (and with it the control objects) goes with WindowBase
}

void EditAnnotationsWindow::DetachFromTab() {
    WindowTab* t = tab;
    if (!t) {
        return;
    }
    // Cleared before anything else, so that a second call returns at once and the handlers see a
    // detached editor while the frame is updated below.
    tab = nullptr;
    annotations.Reset();
    // The tab may already point to another editor, which must not be taken away from it.
    if (t->editAnnotsWindow == this) {
        t->editAnnotsWindow = nullptr;
    }
    if (hwnd) {
        Rect wr = WindowRect(hwnd);
        Rect cr = ClientRect(hwnd);
        // A mixed rectangle on purpose: the position is the window's, the size is that of its
        // client area. Create uses them the same way, giving the size to the layout and the
        // position to SetWindowPos. A window at 100,80 with a client area of 520 by 700 is kept as
        // 100,80,520,700.
        t->editAnnotsWindowPos = Rect(wr.x, wr.y, cr.dx, cr.dy);
    }
    if (!t->selectedAnnotation) {
        return;
    }
    // The selection ends with the editor: the pages are rendered again without it and the toolbar
    // is brought up to date.
    t->selectedAnnotation = nullptr;
    // the frame may be on its way out (the tab closes with it): repaint only
    // a window that still exists
    MainWindow* win = t->win;
    if (IsMainWindowValid(win) && !win->isBeingClosed) {
        MainWindowRerender(win, false);
        ToolbarUpdateStateForWindow(win, true);
    }
}

// Builds the window hidden and attaches it to the tab only near the end, so a false result leaves
// the tab unchanged. The caller fills in the selection and shows the window.
bool EditAnnotationsWindow::Create(WindowTab* t) {
    CreateCustomArgs args;
    char* title = str::Format("%s: %s", GetTranslation("Annotations"), t->GetTabTitle());
    args.title = title;
    args.icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    args.font = GetDefaultUiFont();
    bool darkKit = IsDarkModeKitActive() && !IsLightColor(ThemeControlBackgroundColor());
    args.bgColor = darkKit ? ThemeControlBackgroundColor() : MkGray(238);
    args.isRtl = IsCurrLangRtl();
    args.visible = false;
    HWND h = CreateCustom(args);
    // args.title points at this text, so it can be freed only after CreateCustom has used it.
    str::Free(title);
    if (!h) {
        log("EditAnnotationsWindow::Create: the window could not be made\n");
        return false;
    }
    onClose = MkFnCallback(OnEditorClose, this);
    // owned by its frame, it stays in front of it when the user goes back to
    // the page
    if (t->win && t->win->hwndFrame) {
        // For a top-level window this sets the owner, not a parent, despite the name of the index.
        SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, (LONG_PTR)t->win->hwndFrame);
    }

    auto box = new VBox();
    box->alignMain = MainStart;
    box->alignCross = CrossStretch;
    ControlMaker m{hwnd, GetDefaultUiFont(), IsCurrLangRtl(), box};

    int dy = InitialEditorDy(t);
    {
        listAnnotations = new ListBoxCtrl();
        ListBoxCreateArgs la;
        la.parent = hwnd;
        la.font = m.font;
        la.isRtl = m.rtl;
        // A tall editor gets a longer annotation list; dy is the height worked out above, before
        // the window has its final size.
        la.idealSizeLines = dy > kTallEditorDy ? kAnnotListLinesTall : kAnnotListLines;
        listAnnotations->Create(la);
        listAnnotations->SetModel(new ListBoxModelStrings());
        listAnnotations->onSelectionChanged = MkFnCallback(OnListSelectionChanged, this);
        listAnnotations->SetInsetsPt(4, 0, 4, 0);
        box->AddChild(listAnnotations);
    }
    staticRect = m.Static("");
    staticAuthor = m.Static("");
    staticDate = m.Static("");
    staticPopup = m.Static("");
    staticContents = m.Static(GetTranslation("Contents:"), 4);
    {
        editContents = new EditCtrl();
        EditCreateArgs ea;
        ea.parent = hwnd;
        ea.font = m.font;
        ea.isRtl = m.rtl;
        ea.isMultiLine = true;
        ea.withBorder = true;
        ea.idealSizeLines = kContentsEditLines;
        ReportIf(!editContents->Create(ea));
        editContents->maxDx = kContentsEditMaxDx;
        editContents->onTextChanged = MkFnCallback(OnContentsChanged, this);
        box->AddChild(editContents);
    }
    staticTextAlignment = m.Static(GetTranslation("Text Alignment:"), 8);
    dropDownTextAlignment = m.DropDown(this, OnTextAlignmentChanged);
    // The alignments are the same for every annotation, so they are filled in once. The other
    // drop-downs get their items when an annotation that uses them is shown.
    SetDropDownItems(dropDownTextAlignment, kTextAlignments, (int)dimof(kTextAlignments), true);
    staticTextFont = m.Static(GetTranslation("Text Font:"), 8);
    dropDownTextFont = m.DropDown(this, OnTextFontChanged);
    staticTextSize = m.Static(GetTranslation("Text Size:"), 8);
    trackbarTextSize = m.Trackbar(this, kTextSizeMin, kTextSizeMax, OnTextSizeChanging, 4);
    staticTextColor = m.Static(GetTranslation("Text Color:"));
    dropDownTextColor = m.DropDown(this, OnTextColorChanged);
    staticLineStart = m.Static(GetTranslation("Line Start:"), 8);
    dropDownLineStart = m.DropDown(this, OnLineStartChanged);
    staticLineEnd = m.Static(GetTranslation("Line End:"), 8);
    dropDownLineEnd = m.DropDown(this, OnLineEndChanged);
    staticIcon = m.Static(GetTranslation("Icon:"), 8);
    dropDownIcon = m.DropDown(this, OnIconChanged);
    staticBorder = m.Static(GetTranslation("Border:"), 8);
    trackbarBorder = m.Trackbar(this, 0, kBorderMax, OnBorderChanging, -1);
    staticColor = m.Static(GetTranslation("Color:"), 8);
    dropDownColor = m.DropDown(this, OnColorChanged);
    staticInteriorColor = m.Static(GetTranslation("Interior Color:"), 8);
    dropDownInteriorColor = m.DropDown(this, OnInteriorColorChanged);
    staticOpacity = m.Static(GetTranslation("Opacity:"), 8);
    trackbarOpacity = m.Trackbar(this, 0, kOpacityMax, OnOpacityChanging, -1);
    buttonSaveAttachment = m.Button(this, GetTranslation("Save..."), OnAttachmentButton, 8);
    buttonEmbedAttachment = m.Button(this, GetTranslation("Embed..."), OnAttachmentButton, 8);
    buttonDelete = m.Button(this, GetTranslation("Delete Annotation"), OnDeleteButton, 11);
    // The spacer takes up the spare height, which keeps the save buttons at the bottom while the
    // controls above them come and go.
    box->AddChild(new Spacer(0, 0), 1);
    buttonSaveToCurrentFile = m.Button(this, GetTranslation("Save changes to existing PDF"), OnSaveToCurrentFile, -1);
    buttonSaveToNewFile = m.Button(this, GetTranslation("Save changes to a new PDF"), OnSaveToNewFile, 8);
    // UpdateAnnotationsList sets the buttons properly, but it returns early while the document is
    // busy. Until the list has been read, they must not offer a save.
    buttonSaveToCurrentFile->SetIsEnabled(false);
    buttonSaveToNewFile->SetIsEnabled(false);

    layout = new Padding(box, DpiScaledInsets(hwnd, 4, 8, 4, 8));
    HideEditControls(this);
    // Both links are set before the list is read: UpdateAnnotationsList finds the engine through
    // ew->tab, and the work it queues for a busy document finds the editor through the tab. In
    // that case the list stays empty for now.
    tab = t;
    t->editAnnotsWindow = this;
    UpdateAnnotationsList(this);

    Rect saved = t->editAnnotsWindowPos;
    if (saved.dx == 0 || saved.dy == 0) {
        LayoutAndSizeToContent(layout, kEditorMinDx, dy, hwnd);
        if (t->win) {
            HwndPositionToTheRightOf(hwnd, t->win->hwndFrame);
        }
    } else {
        LayoutAndSizeToContent(layout, saved.dx, dy, hwnd);
        Rect wr = WindowRect(hwnd);
        // The screens may have changed since the position was saved, so it is fitted to a work
        // area again. The size comes from the window as just laid out, because the saved one is
        // without the borders.
        Rect r = ShiftRectToWorkArea(Rect(saved.x, saved.y, wr.dx, wr.dy), hwnd, true);
        SetWindowPos(hwnd, nullptr, r.x, r.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return true;
}

// True means the key has been dealt with here and goes no further; false lets the focused control
// have it.
bool EditAnnotationsWindow::PreTranslateMessage(MSG& msg) {
    if (msg.message != WM_KEYDOWN) {
        return false;
    }
    bool ctrl = IsKeyDown(VK_CONTROL);
    bool shift = IsKeyDown(VK_SHIFT);
    switch (msg.wParam) {
        case VK_TAB:
            MoveFocusByTab(this, shift);
            return true;
        case VK_DELETE: {
            // a plain Delete edits the text of an edit control
            char* cls = HwndGetClassNameTemp(GetFocus());
            // Ctrl+Delete deletes the annotation even while its text is being edited. Without
            // Ctrl, Delete does so only when the focus is outside an edit control.
            if (ctrl || !str::EqI(cls, "Edit")) {
                DeleteSelected();
                return true;
            }
            return false;
        }
        case 'S':
            // Ctrl+Shift+S saves into the document's own file; a detached editor lets the key
            // pass.
            if (ctrl && shift && tab) {
                SaveAnnotationsFromEditor(tab, false);
                return true;
            }
            return false;
    }
    return false;
}

// An editor can stay open while its frame shows another tab. Giving it the focus selects its tab,
// so the page behind it is the one its annotations belong to.
void EditAnnotationsWindow::OnFocus() {
    MainWindow* win = tab ? tab->win : nullptr;
    if (!IsMainWindowValid(win) || win->CurrentTab() == tab) {
        return;
    }
    int idx = win->GetTabIdx(tab);
    if (idx >= 0) {
        TabsSelect(win, idx);
    }
}

void EditAnnotationsWindow::OnSize(UINT msg, UINT, Size size) {
    // WM_SIZE arrives before Create has set the layout, and with a zero size when the window is
    // minimised. Neither can be laid out.
    if (msg != WM_SIZE || size.dx == 0 || size.dy == 0 || !layout) {
        return;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    LayoutToSize(layout, size);
}

void EditAnnotationsWindow::StartContentsRerenderTimer() {
    // its own window's timer: it cannot replace the canvas's repaint timer,
    // and it ends with the editor
    if (contentsTimerPending) {
        // Each change to the text starts the wait anew: three keys typed in quick succession lead
        // to one render, kContentsRerenderDelayMs after the last of them.
        KillTimer(hwnd, kContentsRerenderTimerId);
    }
    // SetTimer returns 0 when it fails, and then no timer is recorded that would later have to be
    // stopped.
    contentsTimerPending = SetTimer(hwnd, kContentsRerenderTimerId, kContentsRerenderDelayMs, nullptr) != 0;
}

static bool ShowDetails(EditAnnotationsWindow* ew, Annotation* annot, bool preferEdit, int focus);

void EditAnnotationsWindow::RetryDetailsLater(Annotation* annot, bool preferEdit, int focus) {
    // Keeps the arguments of the ShowDetails call that found the document busy, so that the timer
    // can repeat it. The annotation may be deleted during the wait; OnTimer checks the pointer
    // before it is used.
    detailsPending = annot;
    detailsPreferEdit = preferEdit;
    detailsFocus = focus;
    SetTimer(hwnd, kDetailsRetryTimerId, kDetailsRetryMs, nullptr);
}

void EditAnnotationsWindow::StopDetailsRetry() {
    // detailsPending also tells whether the timer runs, so the two are always ended together and a
    // call with nothing pending is harmless.
    if (detailsPending) {
        KillTimer(hwnd, kDetailsRetryTimerId);
        detailsPending = nullptr;
    }
}

void EditAnnotationsWindow::OnTimer(UINT_PTR timerId) {
    if (timerId == kDetailsRetryTimerId) {
        // another selection, or none, makes the wait moot
        bool stillWanted = tab && detailsPending && tab->selectedAnnotation == detailsPending &&
                           annotations.Find(detailsPending) >= 0;
        // The pending pointer was only compared with the selection and the list so far, not
        // followed, so an annotation deleted in the meantime is not touched.
        if (!stillWanted) {
            StopDetailsRetry();
            return;
        }
        // While the document is still busy the timer is left running and the next tick tries
        // again.
        if (ShowDetails(this, detailsPending, detailsPreferEdit, detailsFocus)) {
            StopDetailsRetry();
            Rect cr = ClientRect(hwnd);
            // The details have just made more controls visible, so the column is laid out again
            // within the size the window has.
            LayoutAndSizeToContent(layout, cr.dx, cr.dy, hwnd);
        }
        return;
    }
    if (timerId != kContentsRerenderTimerId) {
        return;
    }
    // A window timer keeps firing until it is stopped; this makes it a single render for each
    // pause in typing.
    KillTimer(hwnd, kContentsRerenderTimerId);
    contentsTimerPending = false;
    if (tab && IsMainWindowValid(tab->win)) {
        MainWindowRerender(tab->win, false);
    }
}

void EditAnnotationsWindow::ListBoxSelectionChanged() {
    // The position in the list box is the position in annotations, since UpdateAnnotationsList
    // adds one item for each annotation in the same order.
    int idx = listAnnotations->GetCurrentSelection();
    if (idx < 0 || !tab) {
        return;
    }
    if (idx >= annotations.Isize()) {
        logf("EditAnnotationsWindow::ListBoxSelectionChanged: invalid itemNo=%d, annotations.size()=%d\n", idx,
             annotations.Isize());
        return;
    }
    // preferEdit is false so that the focus stays in the list: moving through it with the arrow
    // keys would otherwise jump into the contents box at the first free text annotation.
    SetSelectedAnnotation(tab, annotations[idx], false, kEditorFocusDefault);
}

void EditAnnotationsWindow::DeleteSelected() {
    if (!tab) {
        return;
    }
    int idx = listAnnotations->GetCurrentSelection();
    if (idx < 0 || idx >= annotations.Isize()) {
        tab->selectedAnnotation = nullptr;
        return;
    }
    // Made the tab's selection first, because DeleteAnnotationNow keeps the previous selection
    // unless it is the annotation being deleted. This way the selection ends up empty.
    tab->selectedAnnotation = annotations[idx];
    DeleteAnnotationAndUpdateUI(tab, annotations[idx]);
}

// --- showing an annotation

static void ShowTypeSpecificControls(EditAnnotationsWindow* ew, Annotation* annot) {
    // Expects HideEditControls to have run: each block fills its controls and makes them visible,
    // and what does not apply to this type simply stays hidden.
    AnnotationType type = annot->Type();
    if (type == kTypeFreeText) {
        ew->dropDownTextAlignment->SetCurrentSelection(Quadding(annot));
        ew->staticTextAlignment->SetIsVisible(true);
        ew->dropDownTextAlignment->SetIsVisible(true);

        int fontIdx = IndexOf(kFontsStored, (int)dimof(kFontsStored), annot->DefaultAppearanceFontName());
        // A font that is not one of the three has no item to select, so the font row is left out
        // instead of showing a wrong name.
        if (fontIdx >= 0) {
            SetDropDownItems(ew->dropDownTextFont, kFontsShown, (int)dimof(kFontsShown), false);
            ew->dropDownTextFont->SetCurrentSelection(fontIdx);
            ew->staticTextFont->SetIsVisible(true);
            ew->dropDownTextFont->SetIsVisible(true);
        }

        int size = annot->DefaultAppearanceTextSize();
        SetLabelNumber(ew->staticTextSize, GetTranslation("Text Size: %d"), size);
        ew->trackbarTextSize->SetValue(size);
        ew->staticTextSize->SetIsVisible(true);
        ew->trackbarTextSize->SetIsVisible(true);

        FillColorDropDown(ew->dropDownTextColor, annot->DefaultAppearanceTextColor(), ew->textColorExtra);
        ew->staticTextColor->SetIsVisible(true);
        ew->dropDownTextColor->SetIsVisible(true);
    }
    if (type == kTypeLine) {
        int start = 0;
        int end = 0;
        GetLineEndingStyles(annot, &start, &end);
        SetDropDownItems(ew->dropDownLineStart, kLineEndings, (int)dimof(kLineEndings), false);
        SetDropDownItems(ew->dropDownLineEnd, kLineEndings, (int)dimof(kLineEndings), false);
        // The two styles are positions in kLineEndings, so they select their items without a
        // search.
        ew->dropDownLineStart->SetCurrentSelection(start);
        ew->dropDownLineEnd->SetCurrentSelection(end);
        ew->staticLineStart->SetIsVisible(true);
        ew->dropDownLineStart->SetIsVisible(true);
        ew->staticLineEnd->SetIsVisible(true);
        ew->dropDownLineEnd->SetIsVisible(true);
    }
    const IconList* icons = IconListFor(type);
    char* iconName = icons ? annot->IconName() : nullptr;
    if (!str::IsEmpty(iconName)) {
        SetDropDownItems(ew->dropDownIcon, icons->names, icons->count, false);
        int idx = IndexOf(icons->names, icons->count, iconName);
        // A name outside the list falls back to the first item: a text annotation whose icon is
        // called "Star" is shown as "Comment".
        ew->dropDownIcon->SetCurrentSelection(idx < 0 ? 0 : idx);
        ew->staticIcon->SetIsVisible(true);
        ew->dropDownIcon->SetIsVisible(true);
    }
    if (HasBorder(type)) {
        // The trackbar ends at 12, so a width of 20 from the document is shown as 12, in the label
        // as well as on the trackbar.
        int w = std::clamp(BorderWidth(annot), 0, kBorderMax);
        SetLabelNumber(ew->staticBorder, GetTranslation("Border: %d"), w);
        ew->trackbarBorder->SetValue(w);
        ew->staticBorder->SetIsVisible(true);
        ew->trackbarBorder->SetIsVisible(true);
    }
    if (HasColor(type)) {
        FillColorDropDown(ew->dropDownColor, annot->GetColor(), ew->colorExtra);
        // One label serves both captions, so the text is set each time; otherwise the caption of
        // the annotation shown before could remain.
        ew->staticColor->SetText(GetTranslation(type == kTypeFreeText ? "Background Color:" : "Color:"));
        ew->staticColor->SetIsVisible(true);
        ew->dropDownColor->SetIsVisible(true);
    }
    if (HasInteriorColor(type)) {
        FillColorDropDown(ew->dropDownInteriorColor, annot->InteriorColor(), ew->interiorColorExtra);
        ew->staticInteriorColor->SetIsVisible(true);
        ew->dropDownInteriorColor->SetIsVisible(true);
    }
    if (type == kTypeHighlight) {
        int opacity = Opacity(annot);
        SetLabelNumber(ew->staticOpacity, GetTranslation("Opacity: %d"), opacity);
        ew->trackbarOpacity->SetValue(opacity);
        ew->staticOpacity->SetIsVisible(true);
        ew->trackbarOpacity->SetIsVisible(true);
    }
    if (type == kTypeFileAttachment) {
        ew->buttonSaveAttachment->SetIsVisible(true);
        ew->buttonEmbedAttachment->SetIsVisible(true);
    }
}

static void ShowCommonFacts(EditAnnotationsWindow* ew, Annotation* annot) {
    // The casts cut off the fraction for display: a left edge of 10.9 is shown as 10.
    RectF r = GetBounds(annot);
    ew->staticRect->SetText(str::FormatTemp(GetTranslation("Rect: x=%d y=%d dx=%d dy=%d"), (int)r.x, (int)r.y,
                                            (int)r.dx, (int)r.dy));
    ew->staticRect->SetIsVisible(true);

    char* author = annot->Author();
    if (!str::IsEmpty(author)) {
        ew->staticAuthor->SetText(str::FormatTemp(GetTranslation("Author: %s"), author));
        ew->staticAuthor->SetIsVisible(true);
    }
    time_t date = annot->ModificationDate();
    Str dateText;
    // A date of 0 counts as none. The row also stays hidden when the date cannot be formatted.
    if (date != 0 && FormatModificationDate(date, dateText)) {
        ew->staticDate->SetText(dateText.Get());
        ew->staticDate->SetIsVisible(true);
    }
    int popupId = annot->PopupId();
    // A negative id means that there is no popup. The text has the form of a PDF object reference,
    // as in "12 0 R".
    if (popupId >= 0) {
        ew->staticPopup->SetText(str::FormatTemp(GetTranslation("Popup: %d 0 R"), popupId));
        ew->staticPopup->SetIsVisible(true);
    }

    // the edit control wants "\r\n" line breaks
    char* contents = Contents(annot);
    // Done in two steps because the document may hold either kind of break. "a\r\nb\nc" first
    // becomes "a\nb\nc", then "a\r\nb\r\nc"; replacing "\n" directly would turn an existing "\r\n"
    // into "\r\r\n".
    char* s = str::Replace(GetTempAllocator(), contents ? contents : "", "\r\n", "\n");
    s = str::Replace(GetTempAllocator(), s, "\n", "\r\n");
    ew->editContents->SetText(s);
    ew->staticContents->SetIsVisible(true);
    ew->editContents->SetIsVisible(true);
}

void EditAnnotationsWindow::FocusFor(Annotation* annot, bool preferEdit, int focus) {
    // the focus set in a window that is not active would activate it
    if (!hwnd || GetActiveWindow() != hwnd) {
        return;
    }
    // The contents box gets the focus when it is asked for by name, or by default for a free text
    // annotation with preferEdit. Everything else goes to the list, including a null annotation
    // and kEditorFocusList. The box must be visible by now, so this is called after the controls
    // are shown.
    bool toEdit = annot && editContents->IsVisible() &&
                  (focus == kEditorFocusContents ||
                   (focus == kEditorFocusDefault && preferEdit && annot->Type() == kTypeFreeText));
    if (toEdit) {
        HwndSetFocus(editContents->hwnd);
        // With all the text selected, typing replaces it.
        editContents->SelectAll();
    } else {
        HwndSetFocus(listAnnotations->hwnd);
    }
}

static void GoToAnnotationPage(EditAnnotationsWindow* ew, Annotation* annot) {
    // Good for one showing only: OpenOrRaiseEditor sets the flag for an annotation the user has
    // just picked on the page, and the next selection scrolls as usual.
    if (ew->skipGoToPage) {
        ew->skipGoToPage = false;
        return;
    }
    DisplayModel* dm = ew->tab ? ew->tab->AsFixed() : nullptr;
    if (!dm) {
        return;
    }
    int pageNo = annot->PageNo();
    int nPages = dm->PageCount();
    if (pageNo > nPages) {
        logf("UpdateUIForSelectedAnnotation: invalid annotPageNo (%d), should be <= than nPages (%d)\n", pageNo,
             nPages);
        ReportIf("annotPageNo > nPages");
        return;
    }
    // A page that is already in view is left where it is, so selecting an annotation there does
    // not move the document.
    if (!dm->PageVisible(pageNo)) {
        dm->GoToPage(pageNo, true);
    }
}

// The annotation's facts and controls, read under one hold of the document;
// false, with nothing shown, while another thread (a render) has it.
static bool ShowDetails(EditAnnotationsWindow* ew, Annotation* annot, bool preferEdit, int focus) {
    // Lives until the function returns, so all the reads in the two functions below see the
    // document under the same hold.
    AnnotationReadHold hold(annot);
    if (hold.Busy()) {
        return false;
    }
    ShowCommonFacts(ew, annot);
    ShowTypeSpecificControls(ew, annot);
    // Comes last because FocusFor chooses the contents box only if it is already visible.
    ew->FocusFor(annot, preferEdit, focus);
    return true;
}

void UpdateUIForSelectedAnnotation(EditAnnotationsWindow* ew, Annotation* annot, bool preferEdit, int focus) {
    // Always starts from the bare list and save buttons, then adds what this annotation needs.
    // With a null annotation it stops there, which is how an empty selection is shown.
    HideEditControls(ew);
    // A retry left over from the previous selection must not fire later and show that annotation's
    // details with this one.
    ew->StopDetailsRetry();
    if (annot) {
        int idx = ew->annotations.Find(annot);
        // The list may not have been read yet because the document was busy. ListAnnotationsWork
        // fills it later and then calls this function again for the tab's selection.
        if (idx < 0) {
            return;
        }
        ew->listAnnotations->SetCurrentSelection(idx);
        ew->buttonDelete->SetIsVisible(true);
        // the list shows the choice at once; the details follow when the
        // document is free
        if (!ShowDetails(ew, annot, preferEdit, focus)) {
            // Until the details can be read, the keyboard stays with the list. The focus that was
            // asked for is handed to the retry, which applies it once the controls are there.
            ew->FocusFor(nullptr, false, kEditorFocusList);
            ew->RetryDetailsLater(annot, preferEdit, focus);
        }
    }
    // The client size is passed back in, so the column is arranged anew for the controls now
    // visible, starting from the window's present size.
    Rect cr = ClientRect(ew->hwnd);
    LayoutAndSizeToContent(ew->layout, cr.dx, cr.dy, ew->hwnd);
    if (annot) {
        GoToAnnotationPage(ew, annot);
    }
}
