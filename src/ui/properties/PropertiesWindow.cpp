// The properties window itself: creation and layout, painting, commands and
// the list of open windows.
#include "ui/properties/Properties.h"

#include "core/Translations.h"
#include "base/Clipboard.h"
#include "base/FontCache.h"
#include "base/GdiHelpers.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/TextDrawing.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/ButtonCtrl.h"
#include "toolkit/WindowBase.h"
#include "view/DocController.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/Accelerators.h"
#include "ui/commands/Commands.h"
#include "ui/frame/MainWindow.h"
#include "ui/services/DocumentWork.h"

// Shows the collected lines in a top-level window and ties the life of a PropertiesLayout to it.
// ShowProperties activates the frame's existing window, or gathers the lines, adds the layout to
// this list and creates a window that is measured once and painted from the stored rectangles. The
// window procedure finds its layout by searching the list. WM_DESTROY takes the layout out and
// deletes it, so a pointer to it must not be used after DestroyWindow. Asking for the fonts
// replaces the window by a new one through a posted task.
SmallArray<PropertiesLayout*> gPropertiesWindows;

namespace {

constexpr const WCHAR* kPropertiesClassName = L"TESSARY_PROPERTIES";
constexpr const char* kLeftFontName = "Arial";
constexpr const char* kRightFontName = "Arial Black";
constexpr int kFontSize = 14;
// Wider values are held to this many pixels and end in an ellipsis when painted.
constexpr int kMaxValueDx = 720;
constexpr int kMargin = 8;
constexpr int kLineGap = 2;
constexpr int kButtonsGap = 24;

// Zero until the class is registered; after a failed attempt it stays zero and the next window
// tries again.
ATOM gPropertiesAtom = 0;

// The window starts hidden, at a default size; CreatePropertiesWindow sizes, places and shows it
// afterwards. It has no owner, so Windows does not destroy it along with its frame;
// ClosePropertiesWindow does that.
HWND CreatePropertiesHwndReal(const WCHAR* className, const WCHAR* title) {
    return CreateWindowExW(0, className, title, WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, GetInstance(), nullptr);
}

// Matches the window itself and not its frame, unlike FindPropertiesWindow.
PropertiesLayout* FindLayoutByHwnd(HWND hwnd) {
    for (PropertiesLayout* pl : gPropertiesWindows) {
        if (pl->hwnd == hwnd) {
            return pl;
        }
    }
    return nullptr;
}

// Takes the layout out of the list without deleting it; one that is not listed is ignored.
void Unregister(PropertiesLayout* layout) {
    for (size_t i = 0; i < gPropertiesWindows.len; i++) {
        if (gPropertiesWindows[i] == layout) {
            gPropertiesWindows.RemoveAt(i);
            return;
        }
    }
}

LRESULT CALLBACK WndProcProperties(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Carries window handles and not the layout, since the layout may be deleted before the task runs.
struct ExtendedPropertiesTask {
    HWND hwnd;
    HWND hwndFrame;
};

void ReopenWithFonts(ExtendedPropertiesTask* task) {
    // the window may have gone (Escape, its frame closed) since the click
    if (FindLayoutByHwnd(task->hwnd)) {
        // The old window must go first: while it is listed, ShowProperties would only activate it.
        DestroyWindow(task->hwnd);
        // The frame may have closed or changed its document since the click, so it is looked up
        // again and its present controller is used.
        if (MainWindow* win = FindMainWindowByHwnd(task->hwndFrame)) {
            ShowProperties(task->hwndFrame, win->ctrl, true);
        }
    }
    delete task;
}

bool RegisterPropertiesClass() {
    if (gPropertiesAtom) {
        return true;
    }
    WNDCLASSEXW wcex{};
    wcex.cbSize = sizeof(wcex);
    wcex.style = CS_HREDRAW | CS_VREDRAW;
    wcex.lpfnWndProc = WndProcProperties;
    wcex.hInstance = GetInstance();
    wcex.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wcex.lpszClassName = kPropertiesClassName;
    wcex.hIcon = LoadIconW(GetInstance(), MAKEINTRESOURCEW(1));
    ReportIfQuick(!wcex.hIcon);
    gPropertiesAtom = RegisterClassExW(&wcex);
    return !ReportIf(!gPropertiesAtom);
}

// the window's frame around a client area: its size less the client's
Size NonClientSize(HWND hwnd) {
    // The thickness of the frame does not depend on the client size, so a sample will do: if 100 x
    // 100 grows to 106 x 129, the result is 6 x 29. AdjustWindowRectEx does not count a scroll
    // bar, so LayoutProperties adds its width itself.
    RECT rc = {0, 0, 100, 100};
    AdjustWindowRectEx(&rc, (DWORD)GetWindowLongW(hwnd, GWL_STYLE), FALSE, (DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE));
    return {rc.right - rc.left - 100, rc.bottom - rc.top - 100};
}

// the work area of the frame's monitor, which the window must fit
Rect PropertiesWorkArea(HWND hwnd, HWND hwndFrame) {
    return GetWorkAreaRect(WindowRect(hwndFrame ? hwndFrame : hwnd), hwndFrame);
}

void SetLinesScrollInfo(PropertiesLayout* layout) {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The range includes its last value, hence the - 1. With linesDy 1000 and viewDy 400 the bar
    // stops at 999 - 400 + 1 = 600, the same limit that ScrollLinesTo applies.
    si.nMax = layout->linesDy - 1;
    si.nPage = (UINT)layout->viewDy;
    si.nPos = layout->scrollY;
    SetScrollInfo(layout->hwnd, SB_VERT, &si, TRUE);
}

// Measures the lines and places them, then the buttons; returns the client
// size. Lines taller than maxClientDy allows scroll above buttons that stay
// at the bottom (a document with many fonts lists them all).
Size LayoutProperties(PropertiesLayout* layout, int maxClientDy) {
    HDC hdc = GetDC(layout->hwnd);
    // PaintProperties has to use the same fonts and DT_NOPREFIX, or the text would not match the
    // rectangles computed here.
    HFONT leftFont = CreateSimpleFont(hdc, kLeftFontName, kFontSize);
    HFONT rightFont = CreateSimpleFont(hdc, kRightFontName, kFontSize);
    int n = layout->LineCount();
    int leftMax = 0;
    int rightMax = 0;
    int textDy = 0;
    SmallArray<Size> valueSizes;
    for (int i = 0; i < n; i++) {
        Size l = HdcMeasureText(hdc, layout->Label(i), DT_CALCRECT | DT_NOPREFIX, leftFont);
        Size r = HdcMeasureText(hdc, layout->Value(i), DT_CALCRECT | DT_NOPREFIX, rightFont);
        r.dx = std::min(r.dx, kMaxValueDx);
        leftMax = std::max(leftMax, l.dx);
        rightMax = std::max(rightMax, r.dx);
        textDy += r.dy;
        valueSizes.Append(r);
    }
    ReleaseDC(layout->hwnd, hdc);
    ReportIf(!(n > 0 && textDy > 0));

    int y = kMargin;
    for (int i = 0; i < n; i++) {
        PropertyEl& el = layout->els[i];
        int dy = valueSizes[i].dy;
        el.leftPos = Rect(kMargin, y, leftMax, dy);
        // With leftMax 100 the labels fill 8 to 108 and the values start at 116.
        el.rightPos = Rect(leftMax + 2 * kMargin, y, valueSizes[i].dx, dy);
        y += dy + kLineGap;
    }
    layout->linesDy = y + kMargin;
    // The top margin is not counted here, so the visible gap under the last line is kButtonsGap -
    // kMargin, 16 pixels. Ten lines of 16 end at 8 + 160 + 18 = 186 and the buttons start at 202.
    int buttonsY = textDy + kLineGap * n - kLineGap + kButtonsGap;
    // A window that lists the fonts has no fonts button; the empty size keeps it out of the
    // maximum below.
    Size idealCopy = layout->btnCopyToClipboard ? layout->btnCopyToClipboard->GetIdealSize() : Size();
    Size idealFonts = layout->btnGetFonts ? layout->btnGetFonts->GetIdealSize() : Size();
    int buttonDy = std::max(idealCopy.dy, idealFonts.dy);
    int clientDx = leftMax + rightMax + 3 * kMargin;
    int clientDy = buttonsY + buttonDy + kMargin;
    layout->viewDy = 0;
    layout->scrollY = 0;
    if (clientDy > maxClientDy) {
        // With maxClientDy 600 and buttons 30 high, the buttons go to 562 and the lines get 546
        // pixels, which keeps the 16 pixel gap. The lower bound leaves room for the buttons and a
        // strip of text when the work area is very low.
        clientDy = std::max(maxClientDy, buttonDy + 2 * kMargin + kButtonsGap);
        buttonsY = clientDy - kMargin - buttonDy;
        // Has to stay above 0, which would mean no scrolling, and to be set before
        // SetLinesScrollInfo reads it.
        layout->viewDy = std::max(1, buttonsY - kButtonsGap + kMargin);
        SetWindowStyle(layout->hwnd, WS_VSCROLL, true);
        SetLinesScrollInfo(layout);
        clientDx += GetSystemMetrics(SM_CXVSCROLL);
    }
    // The copy button ends where the widest value ends; the width of a scroll bar is not part of
    // this.
    int right = leftMax + rightMax + 2 * kMargin;
    if (ButtonCtrl* b = layout->btnGetFonts) {
        b->SetPos(ToRECT(Rect(kMargin, buttonsY, idealFonts.dx, idealFonts.dy)));
    }
    if (ButtonCtrl* b = layout->btnCopyToClipboard) {
        b->SetPos(ToRECT(Rect(right - idealCopy.dx, buttonsY, idealCopy.dx, idealCopy.dy)));
    }
    return {clientDx, clientDy};
}

// sizes the window for a client area of client, held to work, and centres
// it over the frame without leaving the work area
void PlaceInWorkArea(HWND hwnd, HWND hwndFrame, Size client, Rect work) {
    Size nc = NonClientSize(hwnd);
    // Limiting the size to the work area also keeps the upper bounds of the clamps below from
    // falling under the lower ones, which std::clamp does not allow.
    int dx = std::min(client.dx + nc.dx, work.dx);
    int dy = std::min(client.dy + nc.dy, work.dy);
    SetWindowPos(hwnd, nullptr, 0, 0, dx, dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Centring depends on the size, so it follows the first SetWindowPos; the clamps then pull
    // back a window that hangs over an edge.
    CenterDialog(hwnd, hwndFrame);
    Rect r = WindowRect(hwnd);
    int x = std::clamp(r.x, work.x, work.x + work.dx - dx);
    int y = std::clamp(r.y, work.y, work.y + work.dy - dy);
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The scroll bar and the wheel both end here, so callers may pass a position outside the range. An
// unchanged position returns early and saves a repaint.
void ScrollLinesTo(PropertiesLayout* layout, int y) {
    if (layout->viewDy <= 0) {
        return;
    }
    y = std::clamp(y, 0, std::max(0, layout->linesDy - layout->viewDy));
    if (y == layout->scrollY) {
        return;
    }
    layout->scrollY = y;
    SetLinesScrollInfo(layout);
    // No erase is requested, since PaintProperties fills the whole client area.
    InvalidateRect(layout->hwnd, nullptr, FALSE);
}

void OnLinesScroll(PropertiesLayout* layout, WORD code) {
    constexpr int kLineStep = 20;
    int y = layout->scrollY;
    switch (code) {
        case SB_LINEUP:
            y -= kLineStep;
            break;
        case SB_LINEDOWN:
            y += kLineStep;
            break;
        case SB_PAGEUP:
            y -= layout->viewDy;
            break;
        case SB_PAGEDOWN:
            y += layout->viewDy;
            break;
        case SB_TOP:
            y = 0;
            break;
        case SB_BOTTOM:
            y = layout->linesDy;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The message itself carries only 16 bits of the position; GetScrollInfo gives the
            // full value.
            SCROLLINFO si{};
            si.cbSize = sizeof(si);
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(layout->hwnd, SB_VERT, &si);
            y = si.nTrackPos;
            break;
        }
        default:
            return;
    }
    ScrollLinesTo(layout, y);
}

// Returns false only while no window exists, leaving layout->hwnd null, so the caller still has to
// delete the layout. Once the handle is stored, that falls to WM_DESTROY.
bool CreatePropertiesWindow(HWND hwndFrame, PropertiesLayout* layout, bool extended) {
    if (!RegisterPropertiesClass()) {
        return false;
    }
    ReportIf(layout->hwnd);
    HWND hwnd = gCreatePropertiesHwnd(kPropertiesClassName, ToWStrTemp(GetTranslation("Document Properties")));
    if (!hwnd) {
        return false;
    }
    layout->hwnd = hwnd;
    layout->hwndParent = hwndFrame;
    bool rtl = IsCurrLangRtl();
    HwndSetRtl(hwnd, rtl);
    // The button callbacks keep a raw pointer to the layout, which deletes the buttons in its
    // destructor.
    layout->btnCopyToClipboard = CreateButton(hwnd, GetTranslation("Copy To Clipboard"),
                                              MkFnCallback(CopyPropertiesToClipboard, layout), rtl);
    if (!extended) {
        layout->btnGetFonts =
            CreateButton(hwnd, GetTranslation("Get Fonts Info"), MkFnCallback(ShowExtendedProperties, layout), rtl);
    }
    // its shortcuts (copy, properties) come to it as commands
    RegisterTypingToolWindow(hwnd, hwnd);
    Rect work = PropertiesWorkArea(hwnd, hwndFrame);
    // Has to follow the creation of the buttons, because it asks for their ideal sizes and places
    // them. The window is shown last, so its default size and position are not seen.
    Size client = LayoutProperties(layout, work.dy - NonClientSize(hwnd).dy);
    PlaceInWorkArea(hwnd, hwndFrame, client, work);
    ShowWindow(hwnd, SW_SHOW);
    return true;
}

void PaintProperties(HWND hwnd, PropertiesLayout* layout) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    Rect client = ClientRect(hwnd);
    FillRectWithColor(hdc, client, ThemeWindowBackgroundColor());
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, ThemeWindowTextColor());
    HFONT leftFont = CreateSimpleFont(hdc, kLeftFontName, kFontSize);
    HFONT rightFont = CreateSimpleFont(hdc, kRightFontName, kFontSize);
    if (layout->viewDy > 0) {
        // scrolled lines stay above the buttons
        IntersectClipRect(hdc, 0, 0, client.dx, layout->viewDy);
    }
    for (int i = 0; i < layout->LineCount(); i++) {
        // A copy is shifted, so the stored rectangles stay relative to the top of the lines and
        // scrolling needs no new layout.
        PropertyEl el = layout->els[i];
        el.leftPos.y -= layout->scrollY;
        el.rightPos.y -= layout->scrollY;
        // Skips lines wholly outside the view; a line cut by an edge is still drawn and clipped.
        if (layout->viewDy > 0 && (el.rightPos.y >= layout->viewDy || el.rightPos.y + el.rightPos.dy <= 0)) {
            continue;
        }
        HdcDrawText(hdc, layout->Label(i), el.leftPos, DT_RIGHT | DT_NOPREFIX, leftFont);
        Rect r = el.rightPos;
        int maxRight = client.dx - kMargin;
        // Held to the work area, the window may be narrower than the layout asked for; the value
        // is then cut at the margin, to zero width at worst.
        if (r.x + r.dx > maxRight) {
            r.dx = std::max(0, maxRight - r.x);
        }
        UINT ellipsis = el.isPath ? DT_PATH_ELLIPSIS : DT_WORD_ELLIPSIS;
        HdcDrawText(hdc, layout->Value(i), r, ellipsis | DT_NOPREFIX, rightFont);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WndProcProperties(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    bool handled = false;
    LRESULT res = TryReflectMessages(hwnd, msg, wp, lp, &handled);
    if (handled) {
        return res;
    }
    // Null for messages sent during creation, before layout->hwnd is set, which is why the cases
    // below test it.
    PropertiesLayout* layout = FindLayoutByHwnd(hwnd);
    switch (msg) {
        case WM_CREATE:
            return 0;
        case WM_ERASEBKGND:
            // Claims the background is erased, which avoids flicker, as PaintProperties fills it
            // anyway.
            return 1;
        case WM_PAINT:
            if (layout) {
                PaintProperties(hwnd, layout);
                return 0;
            }
            break;
        case WM_VSCROLL:
            if (layout) {
                OnLinesScroll(layout, LOWORD(wp));
                return 0;
            }
            break;
        case WM_MOUSEWHEEL:
            if (layout && layout->viewDy > 0) {
                int delta = GET_WHEEL_DELTA_WPARAM(wp);
                // One wheel notch is 120 and moves the lines by 60 pixels, three arrow steps of
                // the scroll bar. A positive delta, the wheel turned away from the user, moves
                // towards the top.
                ScrollLinesTo(layout, layout->scrollY - delta * 60 / WHEEL_DELTA);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wp == VK_ESCAPE) {
                DestroyWindow(hwnd);
                return 0;
            }
            break;
        case WM_COMMAND:
            // The properties command given inside this window asks for the fonts.
            if (layout && LOWORD(wp) == CmdProperties) {
                ShowExtendedProperties(layout);
                return 0;
            }
            if (layout && LOWORD(wp) == CmdCopySelection) {
                CopyPropertiesToClipboard(layout);
                return 0;
            }
            break;
        case WM_DESTROY: {
            PropertiesLayout* pl = layout;
            if (ReportIf(!pl)) {
                break;
            }
            UnregisterTypingToolWindow(hwnd);
            // Unlisted before it is deleted, so that messages arriving later in the destruction
            // find no layout. The buttons' windows still exist here, as a parent receives
            // WM_DESTROY before its children.
            Unregister(pl);
            delete pl;
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace

CreatePropertiesHwndFn gCreatePropertiesHwnd = CreatePropertiesHwndReal;

PropertiesLayout::~PropertiesLayout() {
    delete btnCopyToClipboard;
    delete btnGetFonts;
}

// Adds two strings to props and one entry to els together: line i has its label at 2 * i, its
// value at 2 * i + 1 and its rectangles in els[i].
void PropertiesLayout::AddProperty(const char* label, const char* value, bool isPath) {
    if (str::IsEmpty(value)) {
        return;
    }
    props.Append(label);
    props.Append(value);
    PropertyEl el;
    el.isPath = isPath;
    els.Append(el);
}

int PropertiesLayout::LineCount() const {
    return props.Size() / 2;
}

const char* PropertiesLayout::Label(int i) const {
    return props.At(2 * i);
}

const char* PropertiesLayout::Value(int i) const {
    return props.At(2 * i + 1);
}

PropertiesLayout* FindPropertiesWindow(HWND hwnd) {
    for (PropertiesLayout* pl : gPropertiesWindows) {
        if (pl->hwnd == hwnd || pl->hwndParent == hwnd) {
            return pl;
        }
    }
    return nullptr;
}

// an open window of hwndFrame is activated; true when there is one
static bool ActivateExisting(HWND hwndFrame) {
    for (PropertiesLayout* pl : gPropertiesWindows) {
        if (pl->hwndParent == hwndFrame) {
            SetActiveWindow(pl->hwnd);
            return true;
        }
    }
    return false;
}

// the document held: its values are read without waiting
static void OpenPropertiesWindow(HWND hwndFrame, DocController* ctrl, bool extended) {
    auto* layout = new PropertiesLayout();
    // The lines are gathered before there is a window, and the layout is listed before the window
    // is created, so that the window procedure can find it as soon as the handle is set.
    CollectProperties(layout, ctrl, extended);
    gPropertiesWindows.Append(layout);
    if (!CreatePropertiesWindow(hwndFrame, layout, extended)) {
        // a layout left in the list would stand for a window that never
        // was, and every later request for this frame would only
        // "activate" it
        Unregister(layout);
        if (layout->hwnd) {
            DestroyWindow(layout->hwnd);
        } else {
            delete layout;
        }
    }
}

namespace {
const char* kShowPropertiesWork = "ShowProperties";

// the window opens once a render or a search has left the document
class ShowPropertiesWork : public DocumentWork {
  public:
    bool extended = false;
    explicit ShowPropertiesWork(bool extended) : extended(extended) {
    }
    void Run(MainWindow* win, DocController* ctrl) override {
        // Checked again because another request may have opened a window while this one waited.
        if (!ActivateExisting(win->hwndFrame)) {
            OpenPropertiesWindow(win->hwndFrame, ctrl, extended);
        }
    }
};
} // namespace

void ShowProperties(HWND hwndFrame, DocController* ctrl, bool extended) {
    // An existing window is activated even when there is no controller.
    if (ActivateExisting(hwndFrame) || !ctrl) {
        return;
    }
    MainWindow* win = FindMainWindowByHwnd(hwndFrame);
    // Only the frame's current controller is waited for; with another one, or without a main
    // window, the lines are read at once.
    if (win && win->ctrl == ctrl) {
        RunWhenDocumentFree(win, kShowPropertiesWork, new ShowPropertiesWork(extended));
        return;
    }
    OpenPropertiesWindow(hwndFrame, ctrl, extended);
}

void ShowExtendedProperties(PropertiesLayout* layout) {
    const char* fontsLabel = GetTranslation("Fonts:");
    for (int i = 0; i < layout->LineCount(); i++) {
        if (str::Eq(layout->Label(i), fontsLabel)) {
            return;
        }
    }
    // This runs from the "Get Fonts Info" button's click: destroying the
    // window here would delete the button under its own handler. The swap
    // happens once the click has returned.
    auto* task = new ExtendedPropertiesTask{layout->hwnd, layout->hwndParent};
    // Once posted, the task is deleted by ReopenWithFonts; if posting fails it is deleted here and
    // the window stays as it is.
    if (!uitask::Post(MkFnCallback(ReopenWithFonts, task), "TaskShowExtendedProperties")) {
        delete task;
    }
}

void CopyPropertiesToClipboard(PropertiesLayout* layout) {
    Str text;
    for (int i = 0; i < layout->LineCount(); i++) {
        // Copies the full values, including those the window shortens with an ellipsis.
        text.AppendFmt("%s %s\r\n", layout->Label(i), layout->Value(i));
    }
    CopyTextToClipboard(text.Get());
}

void ClosePropertiesWindow(HWND hwndFrame) {
    for (PropertiesLayout* pl : gPropertiesWindows) {
        if (pl->hwndParent == hwndFrame) {
            DestroyWindow(pl->hwnd);
            // WM_DESTROY has just removed an entry from the list being walked, so the loop must
            // not go on.
            return;
        }
    }
}
