/*
 * Ties an object to a window handle and turns the window's messages into virtual calls.
 * CreateCustom makes a window whose class leads to StaticWndProc, which binds the object on
 * WM_NCCREATE; CreateControl and Attach take a window with a procedure of its own and put
 * StaticSubclassProc in front of it. Both procedures find the object in the window list and pass
 * through DispatchToObject to WndProc, whose default is WndProcDefault. A nonzero subclassId marks
 * the second kind, and painting, commands and default handling depend on it. Unbinding removes the
 * list entry, so later messages bypass the object.
 */
#include "toolkit/WindowBase.h"

#include <commctrl.h>
#include <windowsx.h>

#include "base/Dpi.h"
#include "base/FontCache.h"
#include "base/GdiHelpers.h"
#include "base/StrConv.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"

const char* kindWnd = "wnd";
const WCHAR* kDefaultWinClass = L"TessaryWgDefaultWinClass";

// the posted message on which OnTaskbarMessage is called besides the two
// registered taskbar messages
constexpr UINT kMsgTaskbarCallback = WM_APP + 0x15;

static UINT TaskbarCreatedMsg() {
    // The number is known only at run time, so WndProcDefault compares it with an if instead of a
    // case label.
    static UINT msg = RegisterWindowMessageW(L"TaskbarCreated");
    return msg;
}

static UINT TaskbarButtonCreatedMsg() {
    static UINT msg = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return msg;
}

WindowBase::WindowBase() {
    kind = kindWnd;
}

WindowBase::~WindowBase() {
    // The derived part is already gone here. Destroy takes the object off the list before the
    // window dies, so no message of the teardown is dispatched to it. hfont is borrowed and not
    // deleted.
    Destroy();
    delete layout;
    DeleteObjectSafe(&bgBrush);
}

const char* WindowBase::GetKind() {
    return kind;
}

void WindowBase::SetVisibility(Visibility v) {
    // Stored before the handle check, so the wish is remembered even when there is no window.
    // Every value other than Visible hides the window.
    visibility = v;
    if (ReportIf(!hwnd)) {
        return;
    }
    bool isVisible = v == Visibility::Visible;
    if (HwndHasStyle(hwnd, WS_CHILD)) {
        SetWindowStyle(hwnd, WS_VISIBLE, isVisible);
    } else {
        ShowWindow(hwnd, isVisible ? SW_SHOW : SW_HIDE);
    }
}

Visibility WindowBase::GetVisibility() {
    return visibility;
}

int WindowBase::MinIntrinsicHeight(int) {
    return GetIdealSize().dy;
}

int WindowBase::MinIntrinsicWidth(int) {
    return GetIdealSize().dx;
}

Size WindowBase::Layout(Constraints bc) {
    LayoutLogf("WindowBase::Layout() %s ", kind);
    LayoutLogConstraints(bc, "\n");
    int h = insets.left + insets.right;
    int v = insets.top + insets.bottom;
    // The insets are taken out of the constraints, the content is sized, and the insets are added
    // back. With 4 on the left and right and an ideal width of 100 that fits, lastSize.dx is 100
    // and the result 108. The saturating sum keeps a huge size from wrapping to a negative one.
    Constraints c = bc.Deflate(h, v);
    Size s = c.Constrain(Size(MinIntrinsicWidth(0), MinIntrinsicHeight(0)));
    lastSize = s;
    return Size(AddSaturated(s.dx, h), AddSaturated(s.dy, v));
}

void WindowBase::SetBounds(Rect r) {
    LayoutLogf("WindowBaseLayout:SetBounds() %s %d,%d - %d, %d\n", kind, r.x, r.y, r.dx, r.dy);
    // lastBounds keeps the outer rectangle, the window gets the inner one. With insets of 4 left
    // and right and 2 top and bottom, (0, 0, 108, 30) places the window at (4, 2) with size 100 x
    // 26.
    lastBounds = r;
    Rect wr(r.x + insets.left, r.y + insets.top, r.dx - insets.left - insets.right,
            r.dy - insets.top - insets.bottom);
    MoveWindowToRect(hwnd, wr);
    InvalidateRect(hwnd, nullptr, TRUE);
}

Size WindowBase::GetIdealSize() {
    return Size();
}

LRESULT WindowBase::WndProc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    return WndProcDefault(h, msg, wparam, lparam);
}

bool WindowBase::PreTranslateMessage(MSG&) {
    return false;
}

LRESULT WindowBase::OnNotify(int, NMHDR*) {
    return 0;
}

LRESULT WindowBase::OnNotifyReflect(WPARAM, NMHDR*) {
    return 0;
}

LRESULT WindowBase::OnMessageReflect(UINT, WPARAM, LPARAM) {
    return 0;
}

void WindowBase::OnAttached() {
}

void WindowBase::OnFocus() {
}

bool WindowBase::OnCommand(WPARAM, LPARAM) {
    return false;
}

int WindowBase::OnCreate(CREATESTRUCTW*) {
    return 0;
}

bool WindowBase::OnContextMenu(Point pt) {
    if (onContextMenu.IsEmpty()) {
        return false;
    }
    ContextMenuEvent ev;
    ev.w = this;
    ev.mouseScreen = pt;
    ev.mouseWindow = pt;
    // x == -1: asked for from the keyboard, passed on unmapped
    if (pt.x != -1) {
        POINT p = {pt.x, pt.y};
        // From screen to client coordinates: with an unmirrored client area starting at screen
        // (100, 200), a click at (150, 260) becomes (50, 60).
        MapWindowPoints(HWND_DESKTOP, hwnd, &p, 1);
        ev.mouseWindow = Point(p.x, p.y);
    }
    onContextMenu.Call(&ev);
    return true;
}

void WindowBase::OnDropFiles(HDROP) {
}

void WindowBase::OnGetMinMaxInfo(MINMAXINFO*) {
}

LRESULT WindowBase::OnMouseEvent(UINT, WPARAM, LPARAM) {
    // 0 is a real answer to a mouse message, so -1 is what sends it on to the default procedure.
    return -1;
}

void WindowBase::OnMove(POINTS*) {
}

void WindowBase::OnPaint(HDC hdc, PAINTSTRUCT* ps) {
    // Without a background colour there is no brush, and the area is left as the class background
    // painted it.
    HBRUSH brush = GetBgBrush();
    if (brush) {
        FillRect(hdc, &ps->rcPaint, brush);
    }
}

void WindowBase::OnSize(UINT, UINT, Size) {
}

void WindowBase::OnTaskbarMessage(UINT, LPARAM) {
}

void WindowBase::OnTimer(UINT_PTR) {
}

void WindowBase::OnWindowPosChanging(WINDOWPOS*) {
}

void WindowBase::SetColors(COLORREF text, COLORREF bg) {
    if (text != kColorNoChange) {
        textColor = text;
    }
    if (bg != kColorNoChange) {
        bgColor = bg;
        // The cached brush has the old colour; dropping it lets GetBgBrush make a new one on the
        // next use.
        DeleteObjectSafe(&bgBrush);
        HwndScheduleRepaint(hwnd);
    }
}

static void RegisterDefaultClassOnce(const WCHAR* className) {
    WNDCLASSEXW wcex{};
    wcex.cbSize = sizeof(wcex);
    HINSTANCE inst = GetInstance();
    // A class already registered under this name is used as it is. Its procedure must lead to
    // StaticWndProc, since that is where CreateCustom's object receives its handle.
    if (GetClassInfoExW(inst, className, &wcex)) {
        return;
    }
    wcex = {};
    wcex.cbSize = sizeof(wcex);
    wcex.style = CS_DBLCLKS;
    wcex.lpfnWndProc = StaticWndProc;
    wcex.hInstance = inst;
    wcex.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wcex.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wcex.lpszClassName = className;
    ATOM atom = RegisterClassExW(&wcex);
    ReportIf(!atom);
}

HWND WindowBase::CreateCustom(const CreateCustomArgs& args) {
    hfont = args.font;
    const WCHAR* className = args.className ? args.className : kDefaultWinClass;
    RegisterDefaultClassOnce(className);

    DWORD style = args.style ? args.style : WS_OVERLAPPEDWINDOW;
    if (args.parent) {
        style |= WS_CHILD;
    } else {
        style &= ~WS_CHILD;
        style |= WS_CLIPCHILDREN;
    }
    if (args.visible) {
        style |= WS_VISIBLE;
    } else {
        style &= ~WS_VISIBLE;
    }
    int x = args.pos.x, y = args.pos.y, dx = args.pos.dx, dy = args.pos.dy;
    // Only a top-level window can leave its place to the system; a child with an empty position is
    // created with just that rectangle.
    if (!args.parent && args.pos.IsEmpty()) {
        x = y = dx = dy = CW_USEDEFAULT;
    }
    DWORD exStyle = args.exStyle;
    if (args.isRtl) {
        // Mirrors this window, while the second flag keeps its children from inheriting the
        // mirroring.
        exStyle |= WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT;
    }
    ReportIf(args.menu && args.cmdId);
    // CreateWindowExW has one parameter for both: a menu for a top-level window, an id for a
    // child. That is why at most one of the two may be given.
    HMENU menu = args.menu ? args.menu : (HMENU)(INT_PTR)args.cmdId;
    const WCHAR* title = args.title ? ToWStrTemp(args.title) : nullptr;
    HWND hwndTmp = CreateWindowExW(exStyle, className, title, style, x, y, dx, dy, args.parent, menu, GetInstance(),
                                   (void*)this);
    ReportIf(!hwndTmp);
    // StaticWndProc set hwnd and added the list entry during WM_NCCREATE, so by now both must
    // agree with the returned handle.
    ReportIf(hwndTmp != hwnd);
    ReportIf(this != WndListFindByHwnd(hwndTmp));
    if (!hwnd) {
        return nullptr;
    }
    SetColors(kColorNoChange, args.bgColor);
    if (args.icon) {
        HwndSetIcon(hwnd, args.icon);
    }
    if (args.visible) {
        // SW_SHOWNORMAL would restore a window created maximized or minimized, so the command
        // follows the style.
        int cmd = SW_SHOWNORMAL;
        if (style & WS_MAXIMIZE) {
            cmd = SW_SHOWMAXIMIZED;
        } else if (style & WS_MINIMIZE) {
            cmd = SW_MINIMIZE;
        }
        ShowWindow(hwnd, cmd);
    }
    return hwnd;
}

HWND WindowBase::CreateControl(const CreateControlArgs& args) {
    if (ReportIf(!args.className)) {
        return nullptr;
    }
    hfont = args.font ? args.font : GetDefaultGuiFont(false, false);
    DWORD style = args.style;
    if (args.parent) {
        style |= WS_CHILD;
    }
    if (args.visible) {
        style |= WS_VISIBLE;
    } else {
        style &= ~WS_VISIBLE;
    }
    DWORD exStyle = args.exStyle;
    if (args.isRtl) {
        exStyle |= WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT;
    }
    const Rect& r = args.pos;
    // The class has its own procedure, so hwnd is set from the result and the messages sent during
    // creation do not reach the object.
    hwnd = CreateWindowExW(exStyle, args.className, L"", style, r.x, r.y, r.dx, r.dy, args.parent,
                           (HMENU)(INT_PTR)args.ctrlId, GetInstance(), (void*)this);
    if (ReportIf(!hwnd)) {
        return nullptr;
    }
    // Sent before Subclass, so the control gets the font without a pass through WndProc; hfont
    // already holds it. The text comes after OnAttached and does pass through the object.
    HwndSetFont(hwnd, hfont);
    Subclass();
    OnAttached();
    if (args.text) {
        SetText(args.text);
    }
    return hwnd;
}

void WindowBase::Subclass() {
    ReportIf(!IsWindow(hwnd));
    if (ReportIf(subclassId)) {
        return;
    }
    // StaticSubclassProc finds its object through the list, so the entry must exist before the
    // procedure is installed.
    WndListAdd(this);
    subclassId = (UINT_PTR)NextSubclassId();
    BOOL ok = SetWindowSubclass(hwnd, StaticSubclassProc, subclassId, (DWORD_PTR)this);
    ReportIf(!ok);
}

void WindowBase::Unsubclass() {
    if (!subclassId) {
        return;
    }
    // The system identifies a subclass by procedure and id together, so this must be the id that
    // Subclass used, and hwnd must still be set.
    RemoveWindowSubclass(hwnd, StaticSubclassProc, subclassId);
    subclassId = 0;
}

bool WindowBase::Attach(HWND h) {
    // the reports name the checks as the object's own handle would
    if (ReportIfCond(!IsWindow(h), "!IsWindow(hwnd)", true)) {
        return false;
    }
    // a handle has at most one object
    if (ReportIfCond(WndListFindByHwnd(h) != nullptr, "WndListFindByHwnd(hwnd)", true)) {
        return false;
    }
    hwnd = h;
    Subclass();
    OnAttached();
    return true;
}

bool WindowBase::AttachDlgItem(int id, HWND parent) {
    ReportIf(!::IsWindow(parent));
    // A missing item gives a null handle, which Attach reports and answers with false.
    return Attach(GetDlgItem(parent, id));
}

void WindowBase::Destroy() {
    // The order matters: off the list first, so that WM_DESTROY finds no object and onDestroy is
    // not called; then the subclass goes while the handle is still valid; the window goes last.
    WndListRemove(this);
    Unsubclass();
    HwndDestroyWindowSafe(&hwnd);
}

HWND WindowBase::Detach() {
    Unsubclass();
    WndListRemove(this);
    HWND res = hwnd;
    hwnd = nullptr;
    return res;
}

int WindowBase::ForgetHwnd() {
    WndListRemove(this);
    hwnd = nullptr;
    // Zeroing the id makes a later Unsubclass do nothing. A caller whose window still has the
    // subclass calls Unsubclass first, as UnbindDestroyedWindow does.
    subclassId = 0;
    return 0;
}

void WindowBase::SetText(const char* s) {
    HwndSetText(hwnd, s ? s : "");
    HwndRepaintNow(hwnd);
}

char* WindowBase::GetText() {
    return HwndGetTextTemp(hwnd);
}

void WindowBase::SetIsVisible(bool visible) {
    SetVisibility(visible ? Visibility::Visible : Visibility::Collapse);
}

bool WindowBase::IsVisible() {
    return visibility == Visibility::Visible;
}

void WindowBase::SetIsEnabled(bool enabled) {
    if (ReportIf(!hwnd)) {
        return;
    }
    EnableWindow(hwnd, enabled ? TRUE : FALSE);
}

bool WindowBase::IsEnabled() {
    if (ReportIf(!hwnd)) {
        return false;
    }
    return IsWindowEnabled(hwnd) != FALSE;
}

void WindowBase::SetPos(RECT r) {
    // Takes the window rectangle as given: no insets are applied and lastBounds stays as it was,
    // unlike in SetBounds.
    MoveWindowToRect(hwnd, r);
}

void WindowBase::SetInsetsPt(int top, int right, int bottom, int left) {
    insets = DpiScaledInsets(hwnd, top, right, bottom, left);
}

void WindowBase::Close() {
    if (ReportIf(!::IsWindow(hwnd))) {
        return;
    }
    // Posted, not sent: the call returns before onClose runs or the window is destroyed.
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

void WindowBase::SetFont(HFONT font) {
    hfont = font;
}

HFONT WindowBase::GetFont() {
    return hfont;
}

HBRUSH WindowBase::GetBgBrush() {
    if (!bgBrush && bgColor != kColorUnset && bgColor != kColorNoChange) {
        bgBrush = CreateSolidBrush(bgColor);
    }
    return bgBrush;
}

void WindowBase::SuspendRedraw() {
    SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
}

void WindowBase::ResumeRedraw() {
    SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
}

LRESULT WindowBase::DefWndProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    if (subclassId) {
        // Continues along the subclass chain to the control's own procedure; DefWindowProcW would
        // cut out the control's behaviour.
        return DefSubclassProc(hwnd, msg, wparam, lparam);
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

static WndEvent MakeWndEvent(WindowBase* w, UINT msg, WPARAM wparam, LPARAM lparam) {
    WndEvent e;
    e.hwnd = w->hwnd;
    e.msg = msg;
    e.wparam = wparam;
    e.lparam = lparam;
    e.userData = w->userData;
    e.w = w;
    return e;
}

LRESULT WindowBase::OnCloseMsg(UINT msg, WPARAM wparam, LPARAM lparam) {
    if (onClose.IsEmpty()) {
        Destroy();
        return 0;
    }
    WndEvent e = MakeWndEvent(this, msg, wparam, lparam);
    WndCloseEvent ev;
    ev.e = &e;
    onClose.Call(&ev);
    // didHandle starts as true, so a handler that leaves it alone keeps the window open and one
    // that sets it to false has it destroyed. A handler that deletes the object must leave it
    // true, because Destroy would then run on a deleted object.
    if (!e.didHandle) {
        Destroy();
    }
    return 0;
}

LRESULT WindowBase::OnNotifyMsg(UINT msg, WPARAM wparam, LPARAM lparam) {
    NMHDR* hdr = (NMHDR*)lparam;
    WindowBase* child = WndListFindByHwnd(hdr->hwndFrom);
    // The sender's own object is asked first, but only when it is a direct child. A 0 from it, and
    // then from OnNotify, means unhandled and passes the notification on.
    if (child && GetParent(child->hwnd) == hwnd) {
        LRESULT res = child->OnNotifyReflect(wparam, hdr);
        if (res != 0) {
            return res;
        }
    }
    LRESULT res = OnNotify((int)wparam, hdr);
    if (res != 0) {
        return res;
    }
    return DefWndProc(msg, wparam, lparam);
}

LRESULT WindowBase::OnPaintMsg(UINT msg, WPARAM wparam, LPARAM lparam) {
    // A control draws itself, so OnPaint is called only for windows that are not subclassed.
    if (subclassId) {
        return DefWndProc(msg, wparam, lparam);
    }
    GetUpdateRect(hwnd, nullptr, FALSE);
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region; without it the system would keep sending
    // WM_PAINT.
    HDC hdc = BeginPaint(hwnd, &ps);
    OnPaint(hdc, &ps);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT WindowBase::OnCommandMsg(UINT msg, WPARAM wparam, LPARAM lparam) {
    if (subclassId) {
        return DefWndProc(msg, wparam, lparam);
    }
    // lparam is the control's handle, or 0 for a menu or accelerator. The lookup answers null for
    // 0, so such a command goes straight to this window's OnCommand.
    WindowBase* child = WndListFindByHwnd((HWND)lparam);
    if (child && child->OnCommand(wparam, lparam)) {
        return 0;
    }
    if (OnCommand(wparam, lparam)) {
        return 0;
    }
    return DefWndProc(msg, wparam, lparam);
}

static bool IsDispatchedMouseMsg(UINT msg) {
    switch (msg) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
        case WM_MOUSEHOVER:
        case WM_MOUSELEAVE:
        case WM_MOUSEACTIVATE:
            return true;
    }
    return false;
}

LRESULT WindowBase::WndProcDefault(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (IsDispatchedMouseMsg(msg)) {
        LRESULT res = OnMouseEvent(msg, wparam, lparam);
        if (res != -1) {
            return res;
        }
        return DefWndProc(msg, wparam, lparam);
    }
    if (IsReflectedMsg(msg)) {
        LRESULT res = ReflectToChild(msg, wparam, lparam);
        // For reflected messages 0 means that nobody answered, unlike the -1 of OnMouseEvent. A
        // null brush from CtlColorAnswer therefore leads to the default colours.
        if (res != 0) {
            return res;
        }
        return DefWndProc(msg, wparam, lparam);
    }
    if (msg == TaskbarCreatedMsg() || msg == TaskbarButtonCreatedMsg() || msg == kMsgTaskbarCallback) {
        OnTaskbarMessage(msg, lparam);
        return 0;
    }
    // A case that breaks still reaches DefWndProc below, so its virtual call only observes or
    // adjusts the message; a case that returns keeps it from the default procedure or has dealt
    // with that itself.
    switch (msg) {
        case WM_CREATE:
            OnCreate((CREATESTRUCTW*)lparam);
            break;
        case WM_DESTROY:
            if (!onDestroy.IsEmpty()) {
                WndEvent e = MakeWndEvent(this, msg, wparam, lparam);
                WndDestroyEvent ev;
                ev.e = &e;
                onDestroy.Call(&ev);
            }
            break;
        case WM_MOVE: {
            POINTS pos = MAKEPOINTS(lparam);
            OnMove(&pos);
            break;
        }
        case WM_SIZE:
            OnSize(WM_SIZE, (UINT)wparam, Size(LOWORD(lparam), HIWORD(lparam)));
            break;
        case WM_SETFOCUS:
            OnFocus();
            break;
        case WM_PAINT:
            return OnPaintMsg(msg, wparam, lparam);
        case WM_CLOSE:
            return OnCloseMsg(msg, wparam, lparam);
        case WM_GETMINMAXINFO:
            OnGetMinMaxInfo((MINMAXINFO*)lparam);
            break;
        case WM_SETFONT:
            hfont = (HFONT)wparam;
            // a control keeps its own copy: it must see every change
            if (subclassId) {
                return DefWndProc(msg, wparam, lparam);
            }
            return 0;
        case WM_GETFONT:
            return (LRESULT)hfont;
        case WM_WINDOWPOSCHANGING:
            OnWindowPosChanging((WINDOWPOS*)lparam);
            break;
        case WM_NOTIFY:
            return OnNotifyMsg(msg, wparam, lparam);
        case WM_CONTEXTMENU:
            if (OnContextMenu(Point(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)))) {
                return 0;
            }
            break;
        case WM_COMMAND:
            return OnCommandMsg(msg, wparam, lparam);
        case WM_TIMER:
            OnTimer((u32)wparam);
            break;
        case WM_ENTERSIZEMOVE:
        case WM_EXITSIZEMOVE:
            // The size is empty for these two, so an override of OnSize must look at msg before it
            // uses the size.
            OnSize(msg, 0, Size());
            break;
        case WM_DROPFILES:
            OnDropFiles((HDROP)wparam);
            break;
    }
    return DefWndProc(msg, wparam, lparam);
}

// After the object saw WM_NCDESTROY the window is gone: no dead handle may
// stay in the list or in the object.
static void UnbindDestroyedWindow(HWND hwnd) {
    WindowBase* w = WndListFindByHwnd(hwnd);
    if (!w) {
        return;
    }
    // Unsubclass needs the handle and the id that ForgetHwnd clears, so it comes first.
    w->Unsubclass();
    w->ForgetHwnd();
}

static LRESULT DispatchToObject(WindowBase* w, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    LRESULT res = w->WndProc(hwnd, msg, wparam, lparam);
    if (msg == WM_NCDESTROY) {
        // the object may have been deleted while handling it: look it up again
        UnbindDestroyedWindow(hwnd);
    }
    return res;
}

LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!IsWindow(hwnd)) {
        return 0;
    }
    WindowBase* w = WndListFindByHwnd(hwnd);
    // The first message that carries the object: CreateCustom passed it as the creation parameter.
    // Messages sent earlier, such as WM_GETMINMAXINFO, find no object and get default handling.
    if (msg == WM_NCCREATE) {
        ReportIfCond(w != nullptr, "wnd", true);
        CREATESTRUCTW* cs = (CREATESTRUCTW*)lparam;
        w = (WindowBase*)cs->lpCreateParams;
        if (!w) {
            // a window of our class made by someone else
            return DefWindowProcW(hwnd, msg, wparam, lparam);
        }
        // Lookups compare this field, so it is set before the object joins the list.
        w->hwnd = hwnd;
        WndListAdd(w);
    }
    if (!w) {
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    return DispatchToObject(w, hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK StaticSubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
    if (!IsWindow(hwnd)) {
        return 0;
    }
    // The object comes from the list and not from the reference data, which would still point to
    // an object that has since been unbound or deleted.
    WindowBase* w = WndListFindByHwnd(hwnd);
    if (!w) {
        // the window keeps its own procedure
        return DefSubclassProc(hwnd, msg, wparam, lparam);
    }
    return DispatchToObject(w, hwnd, msg, wparam, lparam);
}

LRESULT CtlColorAnswer(WindowBase* w, HDC hdc, bool transparent) {
    if (!IsSpecialColor(w->textColor)) {
        SetTextColor(hdc, w->textColor);
    }
    if (!IsSpecialColor(w->bgColor)) {
        SetBkColor(hdc, w->bgColor);
        if (transparent) {
            SetBkMode(hdc, TRANSPARENT);
        }
    }
    // The brush stays cached in the object and owned by it, so it outlives this answer and the
    // receiver must not delete it.
    return (LRESULT)w->GetBgBrush();
}

void SizeToIdealSize(WindowBase* w) {
    if (!w || !w->hwnd) {
        return;
    }
    Size s = w->GetIdealSize();
    w->SetBounds(Rect(0, 0, s.dx, s.dy));
}
