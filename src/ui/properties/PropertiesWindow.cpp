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

SmallArray<PropertiesLayout*> gPropertiesWindows;

namespace {

constexpr const WCHAR* kPropertiesClassName = L"TESSARY_PROPERTIES";
constexpr const char* kLeftFontName = "Arial";
constexpr const char* kRightFontName = "Arial Black";
constexpr int kFontSize = 14;
constexpr int kMaxValueDx = 720;
constexpr int kMargin = 8;
constexpr int kLineGap = 2;
constexpr int kButtonsGap = 24;

ATOM gPropertiesAtom = 0;

HWND CreatePropertiesHwndReal(const WCHAR* className, const WCHAR* title) {
    return CreateWindowExW(0, className, title, WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, GetInstance(), nullptr);
}

PropertiesLayout* FindLayoutByHwnd(HWND hwnd) {
    for (PropertiesLayout* pl : gPropertiesWindows) {
        if (pl->hwnd == hwnd) {
            return pl;
        }
    }
    return nullptr;
}

void Unregister(PropertiesLayout* layout) {
    for (size_t i = 0; i < gPropertiesWindows.len; i++) {
        if (gPropertiesWindows[i] == layout) {
            gPropertiesWindows.RemoveAt(i);
            return;
        }
    }
}

LRESULT CALLBACK WndProcProperties(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

struct ExtendedPropertiesTask {
    HWND hwnd;
    HWND hwndFrame;
};

void ReopenWithFonts(ExtendedPropertiesTask* task) {
    // the window may have gone (Escape, its frame closed) since the click
    if (FindLayoutByHwnd(task->hwnd)) {
        DestroyWindow(task->hwnd);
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

// measures the lines and places them, then the buttons; the client size
Size LayoutProperties(PropertiesLayout* layout) {
    HDC hdc = GetDC(layout->hwnd);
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
        el.rightPos = Rect(leftMax + 2 * kMargin, y, valueSizes[i].dx, dy);
        y += dy + kLineGap;
    }
    int buttonsY = textDy + kLineGap * n - kLineGap + kButtonsGap;
    int buttonDy = 0;
    if (ButtonCtrl* b = layout->btnGetFonts) {
        Size sz = b->GetIdealSize();
        b->SetPos(ToRECT(Rect(kMargin, buttonsY, sz.dx, sz.dy)));
        buttonDy = sz.dy;
    }
    if (ButtonCtrl* b = layout->btnCopyToClipboard) {
        Size sz = b->GetIdealSize();
        int right = leftMax + rightMax + 2 * kMargin;
        b->SetPos(ToRECT(Rect(right - sz.dx, buttonsY, sz.dx, sz.dy)));
        buttonDy = std::max(buttonDy, sz.dy);
    }
    return {leftMax + rightMax + 3 * kMargin, buttonsY + buttonDy + kMargin};
}

// the window's size for a client area of client, held to the work area of
// the frame's monitor
void SizeToClientArea(HWND hwnd, HWND hwndFrame, Size client) {
    RECT rc = {0, 0, client.dx, client.dy};
    AdjustWindowRectEx(&rc, (DWORD)GetWindowLongW(hwnd, GWL_STYLE), FALSE, (DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE));
    Rect work = GetWorkAreaRect(WindowRect(hwndFrame ? hwndFrame : hwnd), hwndFrame);
    int dx = std::min((int)(rc.right - rc.left), work.dx);
    int dy = std::min((int)(rc.bottom - rc.top), work.dy);
    SetWindowPos(hwnd, nullptr, 0, 0, dx, dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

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
    layout->btnCopyToClipboard = CreateButton(hwnd, GetTranslation("Copy To Clipboard"),
                                              MkFnCallback(CopyPropertiesToClipboard, layout), rtl);
    if (!extended) {
        layout->btnGetFonts =
            CreateButton(hwnd, GetTranslation("Get Fonts Info"), MkFnCallback(ShowExtendedProperties, layout), rtl);
    }
    // its shortcuts (copy, properties) come to it as commands
    RegisterTypingToolWindow(hwnd, hwnd);
    Size client = LayoutProperties(layout);
    SizeToClientArea(hwnd, hwndFrame, client);
    CenterDialog(hwnd, hwndFrame);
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
    for (int i = 0; i < layout->LineCount(); i++) {
        const PropertyEl& el = layout->els[i];
        HdcDrawText(hdc, layout->Label(i), el.leftPos, DT_RIGHT | DT_NOPREFIX, leftFont);
        Rect r = el.rightPos;
        int maxRight = client.dx - kMargin;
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
    PropertiesLayout* layout = FindLayoutByHwnd(hwnd);
    switch (msg) {
        case WM_CREATE:
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            if (layout) {
                PaintProperties(hwnd, layout);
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
        if (!ActivateExisting(win->hwndFrame)) {
            OpenPropertiesWindow(win->hwndFrame, ctrl, extended);
        }
    }
};
} // namespace

void ShowProperties(HWND hwndFrame, DocController* ctrl, bool extended) {
    if (ActivateExisting(hwndFrame) || !ctrl) {
        return;
    }
    MainWindow* win = FindMainWindowByHwnd(hwndFrame);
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
    if (!uitask::Post(MkFnCallback(ReopenWithFonts, task), "TaskShowExtendedProperties")) {
        delete task;
    }
}

void CopyPropertiesToClipboard(PropertiesLayout* layout) {
    Str text;
    for (int i = 0; i < layout->LineCount(); i++) {
        text.AppendFmt("%s %s\r\n", layout->Label(i), layout->Value(i));
    }
    CopyTextToClipboard(text.Get());
}

void ClosePropertiesWindow(HWND hwndFrame) {
    for (PropertiesLayout* pl : gPropertiesWindows) {
        if (pl->hwndParent == hwndFrame) {
            DestroyWindow(pl->hwnd);
            return;
        }
    }
}
