// WindowBase: the base of every toolkit object that owns a window (windows
// of the toolkit's classes and controls of system classes). One object
// stands for one window handle; a process-wide list maps handles to
// objects, and each message becomes a call of a virtual operation. A
// WindowBase is also a layout leaf. UI thread only.
#pragma once

#include "base/Colors.h"
#include "base/FnCallback.h"
#include "toolkit/Layout.h"

#include <shellapi.h>

class WindowBase;

extern const char* kindWnd;

// made by the dispatcher for every message it hands to a callback
struct WndEvent {
    HWND hwnd = nullptr;
    u32 msg = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    u64 userData = 0;
    WindowBase* w = nullptr;
    bool didHandle = true;
};

struct WndCloseEvent {
    WndEvent* e = nullptr;
};

struct WndDestroyEvent {
    WndEvent* e = nullptr;
};

struct ContextMenuEvent {
    WindowBase* w = nullptr;
    Point mouseWindow; // client coordinates; (-1, -1) when asked from the keyboard
    Point mouseScreen;
};

using ContextMenuHandler = FnCallback<void(ContextMenuEvent*)>;
using WndCloseHandler = FnCallback<void(WndCloseEvent*)>;
using WndDestroyHandler = FnCallback<void(WndDestroyEvent*)>;

struct CreateCustomArgs {
    HWND parent = nullptr;             // null for a top-level window
    const WCHAR* className = nullptr;  // null: the toolkit's default class
    const char* title = nullptr;
    DWORD style = 0; // 0: WS_OVERLAPPEDWINDOW
    DWORD exStyle = 0;
    Rect pos; // empty for a top-level window: the system's default
    HMENU menu = nullptr;
    int cmdId = 0;
    bool visible = true;
    HFONT font = nullptr;
    HICON icon = nullptr;
    COLORREF bgColor = kColorUnset;
    bool isRtl = false;
};

struct CreateControlArgs {
    HWND parent = nullptr;
    const WCHAR* className = nullptr; // required
    DWORD style = 0;
    DWORD exStyle = 0;
    Rect pos;
    int ctrlId = 0;
    bool visible = true;
    HFONT font = nullptr; // null: the default GUI font
    const char* text = nullptr;
    bool isRtl = false;
};

// the window class of CreateCustom when none is given
extern const WCHAR* kDefaultWinClass;

class WindowBase : public ILayout {
  public:
    u64 userData = 0; // copied into every close and destroy event
    Insets insets;
    Size lastSize;
    Rect lastBounds;
    Visibility visibility = Visibility::Visible;
    HWND hwnd = nullptr;
    HFONT hfont = nullptr;
    UINT_PTR subclassId = 0; // 0: not subclassed
    COLORREF bgColor = kColorUnset;
    HBRUSH bgBrush = nullptr; // owned
    COLORREF textColor = kColorUnset;
    ILayout* layout = nullptr; // owned

    ContextMenuHandler onContextMenu;
    WndCloseHandler onClose;
    WndDestroyHandler onDestroy;

    WindowBase();
    ~WindowBase() override;
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // ILayout
    const char* GetKind() override;
    void SetVisibility(Visibility) override;
    Visibility GetVisibility() override;
    int MinIntrinsicHeight(int width) override;
    int MinIntrinsicWidth(int height) override;
    Size Layout(Constraints bc) override;
    void SetBounds(Rect bounds) override;

    virtual Size GetIdealSize();
    virtual LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    // keyboard and mouse messages before dispatch; true: consumed
    virtual bool PreTranslateMessage(MSG& msg);
    virtual LRESULT OnNotify(int controlId, NMHDR* hdr);
    // a notification this window sent, handed back by its parent
    virtual LRESULT OnNotifyReflect(WPARAM wparam, NMHDR* hdr);
    // a parent's message about this window
    virtual LRESULT OnMessageReflect(UINT msg, WPARAM wparam, LPARAM lparam);
    virtual void OnAttached();
    virtual void OnFocus();
    // true: handled
    virtual bool OnCommand(WPARAM wparam, LPARAM lparam);
    virtual int OnCreate(CREATESTRUCTW* cs);
    // screen coordinates; true when handled (the default procedure then
    // does not see the message, so no second menu shows)
    virtual bool OnContextMenu(Point pt);
    virtual void OnDropFiles(HDROP drop);
    virtual void OnGetMinMaxInfo(MINMAXINFO* info);
    // -1: not handled
    virtual LRESULT OnMouseEvent(UINT msg, WPARAM wparam, LPARAM lparam);
    virtual void OnMove(POINTS* pos);
    virtual void OnPaint(HDC hdc, PAINTSTRUCT* ps);
    virtual void OnSize(UINT msg, UINT type, Size size);
    virtual void OnTaskbarMessage(UINT msg, LPARAM lparam);
    virtual void OnTimer(UINT_PTR timerId);
    virtual void OnWindowPosChanging(WINDOWPOS* pos);
    // kColorNoChange keeps a value, kColorUnset removes it
    virtual void SetColors(COLORREF text, COLORREF bg);

    HWND CreateCustom(const CreateCustomArgs& args);
    HWND CreateControl(const CreateControlArgs& args);
    void Subclass();
    void Unsubclass();
    // binds the object to an existing window; false when the window is not
    // one or already has an object
    bool Attach(HWND h);
    bool AttachDlgItem(int id, HWND parent);
    // unbinds, then destroys the window (its WM_DESTROY no longer reaches
    // the object)
    void Destroy();
    // unbinds and returns the window, which lives on
    HWND Detach();
    // unbinds without touching the window
    int ForgetHwnd();

    void SetText(const char* s);
    // temporary UTF-8
    char* GetText();
    void SetIsVisible(bool visible);
    bool IsVisible();
    void SetIsEnabled(bool enabled);
    bool IsEnabled();
    void SetPos(RECT r);
    void SetInsetsPt(int top, int right = -1, int bottom = -1, int left = -1);
    // posts WM_CLOSE
    void Close();
    void SetFont(HFONT font);
    HFONT GetFont();
    // created from bgColor on first use; null while bgColor is unset
    HBRUSH GetBgBrush();
    void SuspendRedraw();
    void ResumeRedraw();

    // the dispatch of messages to the virtual operations
    LRESULT WndProcDefault(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    // the subclassed window's procedure or DefWindowProcW
    LRESULT DefWndProc(UINT msg, WPARAM wparam, LPARAM lparam);
    // hands a parent's message about a child to the child's object
    LRESULT ReflectToChild(UINT msg, WPARAM wparam, LPARAM lparam);

  private:
    LRESULT OnCloseMsg(UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT OnNotifyMsg(UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT OnPaintMsg(UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT OnCommandMsg(UINT msg, WPARAM wparam, LPARAM lparam);
};

// The window list: the object bound to each toolkit window.
// the object of the window, null when none (or it is in the skip list)
WindowBase* WndListFindByHwnd(HWND hwnd);
// adds once: an earlier occurrence is reported and removed
void WndListAdd(WindowBase* w);
bool WndListRemove(WindowBase* w);
void WndListAddToSkipList(HWND hwnd);
int WndListCount();

// the messages a parent hands to the child they are about (commands and
// notifications aside)
bool IsReflectedMsg(UINT msg);
// reflection for a window that is not a toolkit window; 0 when nothing
// handled the message (*handled tells when an object took it)
LRESULT TryReflectMessages(HWND parent, UINT msg, WPARAM wparam, LPARAM lparam, bool* handled = nullptr);
// offers a keyboard or mouse message to the objects of the window and its
// ancestors, nearest first; true when one consumed it
bool PreTranslateWindowMessage(MSG& msg);
int RunSimpleMessageLoop(HACCEL accel, HWND dialog);
HWND GetCurrentModelessDialog();
void SetCurrentModelessDialog(HWND hwnd);
// the reflected WM_CTLCOLOR* answer of a control with colours of its own:
// sets those of the DC that are set, returns the background brush (null
// leaves the system's colours)
LRESULT CtlColorAnswer(WindowBase* w, HDC hdc, bool transparent);
// SetBounds at (0, 0) with the ideal size
void SizeToIdealSize(WindowBase* w);
// the message's name for logs ("0x%x" when unknown)
const char* GetWmName(UINT msg);

LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK StaticSubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR subclassId,
                                    DWORD_PTR refData);
