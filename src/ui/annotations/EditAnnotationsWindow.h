// EditAnnotationsWindow: the top-level tool window of one document tab that
// lists the document's annotations and edits the selected one. Owned by its
// tab (WindowTab::editAnnotsWindow); the controls are child windows that go
// with it. UI thread only.
#pragma once

#include "base/SmallArray.h"
#include "base/Str.h"
#include "toolkit/WindowBase.h"

struct WindowTab;
struct Annotation;
class ListBoxCtrl;
class StaticCtrl;
class EditCtrl;
class DropDownCtrl;
class TrackbarCtrl;
class ButtonCtrl;

// the typing in the contents edit reaches the canvas this long after the
// last keystroke
constexpr UINT kContentsRerenderDelayMs = 1000;
// the editor's own timer for that re-render
constexpr UINT_PTR kContentsRerenderTimerId = 1;
// while a render holds the document, the selected annotation's details are
// asked for again this often (the editor's own timer)
constexpr UINT kDetailsRetryMs = 100;
constexpr UINT_PTR kDetailsRetryTimerId = 2;
// the list's height in lines, and with a tall editor
constexpr int kAnnotListLines = 5;
constexpr int kAnnotListLinesTall = 14;
constexpr int kTallEditorDy = 1024;

class EditAnnotationsWindow : public WindowBase {
  public:
    // not owned; null once the editor is detached from its tab
    WindowTab* tab = nullptr;
    // WindowBase::layout (owned) is a Padding around a VBox of every control;
    // the box owns the control objects
    ListBoxCtrl* listAnnotations = nullptr;
    StaticCtrl* staticRect = nullptr;
    StaticCtrl* staticAuthor = nullptr;
    StaticCtrl* staticDate = nullptr;
    StaticCtrl* staticPopup = nullptr;
    StaticCtrl* staticContents = nullptr;
    EditCtrl* editContents = nullptr;
    StaticCtrl* staticTextAlignment = nullptr;
    DropDownCtrl* dropDownTextAlignment = nullptr;
    StaticCtrl* staticTextFont = nullptr;
    DropDownCtrl* dropDownTextFont = nullptr;
    StaticCtrl* staticTextSize = nullptr;
    TrackbarCtrl* trackbarTextSize = nullptr;
    StaticCtrl* staticTextColor = nullptr;
    DropDownCtrl* dropDownTextColor = nullptr;
    StaticCtrl* staticLineStart = nullptr;
    DropDownCtrl* dropDownLineStart = nullptr;
    StaticCtrl* staticLineEnd = nullptr;
    DropDownCtrl* dropDownLineEnd = nullptr;
    StaticCtrl* staticIcon = nullptr;
    DropDownCtrl* dropDownIcon = nullptr;
    StaticCtrl* staticBorder = nullptr;
    TrackbarCtrl* trackbarBorder = nullptr;
    StaticCtrl* staticColor = nullptr;
    DropDownCtrl* dropDownColor = nullptr;
    StaticCtrl* staticInteriorColor = nullptr;
    DropDownCtrl* dropDownInteriorColor = nullptr;
    StaticCtrl* staticOpacity = nullptr;
    TrackbarCtrl* trackbarOpacity = nullptr;
    ButtonCtrl* buttonSaveAttachment = nullptr;
    ButtonCtrl* buttonEmbedAttachment = nullptr;
    ButtonCtrl* buttonDelete = nullptr;
    ButtonCtrl* buttonSaveToCurrentFile = nullptr;
    ButtonCtrl* buttonSaveToNewFile = nullptr;

    // the document's annotations in list order (owned by the engine)
    SmallArray<Annotation*> annotations;
    // the next update of the controls leaves the view where it is
    bool skipGoToPage = false;
    // the extra item (a colour not named) of the three colour drop-downs
    Str textColorExtra;
    Str colorExtra;
    Str interiorColorExtra;
    // the contents re-render timer runs
    bool contentsTimerPending = false;
    // the annotation whose details wait for the document (a render has it),
    // with the focus asked for; null when none wait
    Annotation* detailsPending = nullptr;
    bool detailsPreferEdit = false;
    int detailsFocus = 0;

    EditAnnotationsWindow() = default;
    ~EditAnnotationsWindow() override;

    bool PreTranslateMessage(MSG& msg) override;
    void OnFocus() override;
    void OnSize(UINT msg, UINT type, Size size) override;
    void OnTimer(UINT_PTR timerId) override;

    bool Create(WindowTab* tab);
    void ListBoxSelectionChanged();
    void DeleteSelected();
    // Leaves the tab: remembers the position, clears the tab's selected
    // annotation and repaints the frame when it still exists. The window
    // stays until deleted.
    void DetachFromTab();
    void StartContentsRerenderTimer();
    // Gives the keys to the control that suits annot (null: the list), only
    // while the editor is the active window: a selection made on the page
    // leaves them with the frame.
    void FocusFor(Annotation* annot, bool preferEdit, int focus);
    // shows the details of detailsPending once the document is free
    void RetryDetailsLater(Annotation* annot, bool preferEdit, int focus);
    void StopDetailsRetry();
};

// shows the controls that suit annot (null: only the list and save buttons)
void UpdateUIForSelectedAnnotation(EditAnnotationsWindow* ew, Annotation* annot, bool preferEdit, int focus);
