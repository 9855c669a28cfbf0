/*
 * Creates and runs the installer's yellow window: a title that appears letter by letter, with
 * status texts drawn below it. CreateInstallerFrameWindow records the window, RunFrameMessageLoop
 * pumps its messages, and HandleFrameMessage answers the ones it knows, passing WM_PAINT to
 * DrawFrame. The first paint measures the letters and starts the animation; from then on the
 * loop's calls of AnimStep reveal letters and ask for repaints until two seconds have passed. The
 * window handle, the letters and the animation are statics without a lock, so they serve one
 * window, used from its own thread.
 */
#include "toolkit/AppIcon.h"
#include "app/installer/InstallerFrame.h"

#include "core/Translations.h"
#include "app/installer/InstallerCommon.h"
#include "core/TessaryVersion.h"
#include "base/GdiPlusTextMeasure.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/Dpi.h"
#include "base/StrTemp.h"
#include "base/WindowPlacement.h"
#include "toolkit/WindowBase.h"

using Gdiplus::Bitmap;
using Gdiplus::Color;
using Gdiplus::Font;
using Gdiplus::FontFamily;
using Gdiplus::Graphics;
using Gdiplus::SolidBrush;
using Gdiplus::StringFormat;

// Must equal the length of kTitleWord and the number of entries in gTitleLetters, as
// SetLettersVisible indexes both with it.
constexpr int kTitleLetterCount = 7;
// letters overlap by this many pixels
constexpr float kLetterOverlap = 12.f;
constexpr double kAnimationSecs = 2.0;
constexpr DWORD kProcessCheckIntervalMs = 10000;
constexpr u32 kFrameBgColor = 0xfffff200;

// c is what is drawn now, a space while the letter is hidden. rotation is in degrees and dyOff in
// pixels, positive downwards; dx, dy and x stay 0 until LayoutTitleLetters measures the letter.
struct TitleLetter {
    char c;
    u32 col;
    u32 colShadow;
    float rotation;
    float dyOff;
    float dx, dy, x;
};

// the word "TESSARY", one colour pair, rotation and offset per letter
static TitleLetter gTitleLetters[kTitleLetterCount] = {
    {'T', 0xffc44032, 0xff863027, -3.f, 0, 0, 0, 0},   {'E', 0xffe36b23, 0xff9b4d1f, 0, 0, 0, 0, 0},
    {'S', 0xff5da028, 0xff335727, 2.f, -2.f, 0, 0, 0}, {'S', 0xff4584be, 0xff2f597f, 0, -2.4f, 0, 0, 0},
    {'A', 0xff7073cf, 0xff424776, 0, 0, 0, 0, 0},      {'R', 0xff7073cf, 0xff424776, 2.3f, -1.4f, 0, 0, 0},
    {'Y', 0xff4584be, 0xff2f597f, 0, 0, 0, 0, 0},
};
static const char* kTitleWord = "TESSARY";

// Times are performance counter ticks, freq of them to a second.
struct TitleAnimation {
    i64 start;
    i64 stepStart;
    i64 stepInterval;
    i64 ticksPerMs;
    i64 freq;
};

// Set only while the title animates: the first paint allocates it, AnimStep deletes it.
static TitleAnimation* gAnim = nullptr;
static bool gDidFirstPaint = false;
static int gLettersVisible = 0;
static HWND gFrameHwnd = nullptr;
static HBRUSH gStaticBrush = nullptr;

static i64 Counter() {
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return v.QuadPart;
}

static i64 Frequency() {
    LARGE_INTEGER v;
    QueryPerformanceFrequency(&v);
    return v.QuadPart;
}

void SetFrameWindow(HWND hwnd) {
    gFrameHwnd = hwnd;
}

HWND GetFrameWindow() {
    return gFrameHwnd;
}

void InvalidateFrame() {
    if (gFrameHwnd) {
        HwndRepaintNow(gFrameHwnd);
    }
}

// Hidden letters become spaces, at which DrawTitle stops. n may exceed the letter count: 8 shows
// the whole word and is stored as 7, so AnimStep can keep adding one.
void SetLettersVisible(int n) {
    for (int i = 0; i < kTitleLetterCount; i++) {
        gTitleLetters[i].c = i < n ? kTitleWord[i] : ' ';
    }
    gLettersVisible = n < kTitleLetterCount ? n : kTitleLetterCount;
}

int GetLettersVisible() {
    return gDidFirstPaint ? gLettersVisible : 0;
}

// The same yellow as kFrameBgColor (0xfff200 is 255, 242, 0), or the labels would show as boxes.
// It is made once and kept: Windows does not delete a brush returned for WM_CTLCOLORSTATIC.
HBRUSH GetStaticBackgroundBrush() {
    if (!gStaticBrush) {
        gStaticBrush = CreateSolidBrush(RGB(255, 242, 0));
    }
    return gStaticBrush;
}

// the face the windows are drawn with when the system has it
constexpr const WCHAR* kFrameFontFace = L"Impact";

// The system's message font face: every system has one, so it stands in
// when the frame's own face is missing (Wine has none by that name, and
// every text would be drawn invisibly).
static void GetUiFontFace(WCHAR* face, size_t cch) {
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    const WCHAR* found = L"Tahoma";
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0) && ncm.lfMessageFont.lfFaceName[0]) {
        found = ncm.lfMessageFont.lfFaceName;
    }
    lstrcpynW(face, found, (int)cch);
}

// Tries the frame's face, then the system's message face, then the generic family, deleting each
// font that is not available. The caller deletes the result.
static Font* NewFrameFont(float size) {
    auto* f = new Font(kFrameFontFace, size, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    if (f->IsAvailable()) {
        return f;
    }
    delete f;
    WCHAR face[LF_FACESIZE];
    GetUiFontFace(face, dimof(face));
    f = new Font(face, size, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    if (f->IsAvailable()) {
        return f;
    }
    delete f;
    // GDI+'s own sans-serif family is there whatever fonts are installed
    return new Font(FontFamily::GenericSansSerif(), size, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
}

static Font* CreateTitleFont(float size) {
    return NewFrameFont(size);
}

static void DrawStringAt(Graphics& g, const WCHAR* s, Font* f, float x, float y, SolidBrush& brush) {
    g.DrawString(s, -1, f, Gdiplus::PointF(x, y), &brush);
}

// Neighbours overlap, so seven letters lose six overlaps; total starts at one overlap because the
// loop subtracts seven. Letters 40 wide give 12 + 7 * 28 = 208, and in a client area 420 wide the
// first starts at x = 106.
static void LayoutTitleLetters(Graphics& g, Font* f, int clientDx) {
    StringFormat sfmt;
    float total = kLetterOverlap;
    for (TitleLetter& l : gTitleLetters) {
        WCHAR s[2] = {(WCHAR)l.c, 0};
        Gdiplus::RectF bbox;
        g.MeasureString(s, 1, f, Gdiplus::RectF(), &sfmt, &bbox);
        l.dx = bbox.Width;
        l.dy = bbox.Height;
        total += l.dx - kLetterOverlap;
    }
    float x = ((float)clientDx - total) * 0.5f;
    for (TitleLetter& l : gTitleLetters) {
        l.x = x;
        x += l.dx - kLetterOverlap;
    }
}

// A letter is due every fifth of a second, so all seven are out after 1.4 seconds, within
// kAnimationSecs.
static void StartTitleAnimation() {
    i64 freq = Frequency();
    gAnim = new TitleAnimation{};
    gAnim->start = Counter();
    gAnim->stepStart = gAnim->start;
    gAnim->freq = freq;
    gAnim->stepInterval = freq / 5;
    gAnim->ticksPerMs = freq / 1000;
}

static void DrawTitle(Graphics& g, Font* f) {
    Font* small = NewFrameFont(16);
    for (int i = 0; i < kTitleLetterCount; i++) {
        TitleLetter& l = gTitleLetters[i];
        // Letters appear from the left, so the first space ends the title; the version below is
        // drawn only once the whole word is visible.
        if (l.c == ' ') {
            delete small;
            return;
        }
        WCHAR s[2] = {(WCHAR)l.c, 0};
        // This turns about the bitmap's corner, not the letter, so it also shifts the letter: at x
        // = 200, 2 degrees lower it by about 7 pixels. The reset after each letter keeps the
        // angles from adding up.
        g.RotateTransform(l.rotation, Gdiplus::MatrixOrderAppend);
        SolidBrush shadow{Color(l.colShadow)};
        DrawStringAt(g, s, f, l.x - 3, 22 + l.dyOff, shadow);
        SolidBrush brush{Color(l.col)};
        DrawStringAt(g, s, f, l.x, 18 + l.dyOff, brush);
        g.ResetTransform();
    }
    const TitleLetter& last = gTitleLetters[kTitleLetterCount - 1];
    // The rotation is applied to the text before this translation, so the version tilts around the
    // last letter's position.
    g.TranslateTransform(last.x, 18);
    g.RotateTransform(45.f);
    WCHAR* ver = ToWStrTemp(str::JoinTemp("v", kTessaryVersion, nullptr));
    SolidBrush black{Color(0xff000000)};
    DrawStringAt(g, ver, small, 13, -35, black);
    SolidBrush white{Color(0xffffffff)};
    DrawStringAt(g, ver, small, 15, -34, white);
    g.ResetTransform();
    delete small;
}

// Wraps the text at width dx; the layout height of 0 sets no limit. Returns the height used, so
// that the caller can place the next text below.
static float DrawCenteredMessage(Graphics& g, const char* text, float y, float dx, u32 color) {
    Font* font = NewFrameFont(16);
    Font& f = *font;
    WCHAR* s = ToWStrTemp(text);
    StringFormat sfmt;
    sfmt.SetAlignment(Gdiplus::StringAlignmentCenter);
    if (IsCurrLangRtl()) {
        sfmt.SetFormatFlags(Gdiplus::StringFormatFlagsDirectionRightToLeft);
    }
    Gdiplus::RectF layout(0, y, dx, 0);
    Gdiplus::RectF bbox;
    g.MeasureString(s, -1, &f, layout, &sfmt, &bbox);
    bbox.X = (dx - bbox.Width) * 0.5f + bbox.X;
    SolidBrush brush{Color(color)};
    g.DrawString(s, -1, &f, bbox, &sfmt, &brush);
    delete font;
    return bbox.Height;
}

void DrawFrame(HWND hwnd, bool showOptions) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    int dx = rc.right - rc.left;
    int dy = rc.bottom - rc.top;
    {
        // The inner block destroys gDC before EndPaint releases the device context it draws on.
        Graphics gDC(dc);
        // Drawing goes to a bitmap and reaches the screen in one copy, without flicker. It takes
        // its resolution from gDC, which scales the point-sized fonts, and is at least 1 by 1
        // because an empty client area would give no valid bitmap.
        Bitmap bmp(dx > 0 ? dx : 1, dy > 0 ? dy : 1, &gDC);
        Graphics g(&bmp);
        g.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        g.SetPageUnit(Gdiplus::UnitPixel);
        Font* titleFont = CreateTitleFont(40);
        if (!gDidFirstPaint) {
            // Measuring must come before SetLettersVisible(0), which would leave only spaces to
            // measure. This happens once, so the window needs its final width by the first paint.
            LayoutTitleLetters(g, titleFont, dx);
            StartTitleAnimation();
            gLettersVisible = 0;
            SetLettersVisible(0);
            gDidFirstPaint = true;
        }
        SolidBrush bg{Color(kFrameBgColor)};
        // Reaches one pixel past each edge, so that any smoothed rim falls outside the bitmap.
        g.FillRectangle(&bg, -1, -1, dx + 2, dy + 2);
        DrawTitle(g, titleFont);
        delete titleFont;
        if (!showOptions) {
            float y = (float)(dy / 2);
            u32 color = 0;
            const char* msg = GetCurrentMsg(&color);
            if (msg) {
                // The failure goes 5 pixels below the message, or takes its place when there is
                // none.
                y += DrawCenteredMessage(g, msg, y, (float)dx, color) + 5;
            }
            const char* failure = GetFailureMsgShown();
            if (failure) {
                DrawCenteredMessage(g, failure, y, (float)dx, kColorMsgFailed);
            }
        }
        gDC.DrawImage(&bmp, 0, 0);
    }
    EndPaint(hwnd, &ps);
}

// Does nothing before the first paint or after the animation's end, so the loop may call it at
// every frame.
void AnimStep() {
    if (!gAnim) {
        return;
    }
    i64 now = Counter();
    if ((double)(now - gAnim->start) / (double)gAnim->freq > kAnimationSecs) {
        delete gAnim;
        gAnim = nullptr;
        SetLettersVisible(kTitleLetterCount);
        InvalidateFrame();
        return;
    }
    i64 left = gAnim->stepStart + gAnim->stepInterval - now;
    // A step less than a millisecond away counts as due, as the loop waits in whole milliseconds.
    if (left > 0 && left >= gAnim->ticksPerMs) {
        return;
    }
    SetLettersVisible(gLettersVisible + 1);
    // Advances by the interval rather than to now, so late calls do not slow the title; after a
    // stall, successive calls catch up by one letter each.
    gAnim->stepStart += gAnim->stepInterval;
    InvalidateFrame();
}

// Runs until WM_QUIT and returns its exit code. AnimStep is called about 60 times a second,
// between messages. periodicCheck may be empty; otherwise it is asked on each pass and tells
// whether the check for processes holding the installation may run.
int RunFrameMessageLoop(HWND hwnd, const std::function<bool()>& periodicCheck) {
    i64 freq = Frequency();
    i64 frame = freq / 60;
    i64 ticksPerMs = freq / 1000;
    i64 lastStep = Counter();
    i64 lastCheck = lastStep;
    MSG msg;
    for (;;) {
        i64 now = Counter();
        i64 left = lastStep + frame - now;
        if (left < 0 || left < ticksPerMs) {
            AnimStep();
            lastStep += frame;
        } else {
            // Rounded down so as not to oversleep: with 10,000,000 ticks a second a frame is
            // 166,666 ticks, which gives 16 ms, and the remaining 6,666 are under a millisecond
            // and count as due.
            DWORD ms = (DWORD)(left / (ticksPerMs > 0 ? ticksPerMs : 1));
            DWORD res = MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT | QS_TOUCH | QS_POINTER);
            if (res == WAIT_TIMEOUT) {
                AnimStep();
                lastStep += frame;
            }
        }
        // The queue is emptied before the next wait, which wakes for new input and not for
        // messages already seen there.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                return (int)msg.wParam;
            }
            // Gives the window a dialog's keyboard handling: Tab moves the focus and Esc arrives
            // as WM_COMMAND with IDCANCEL.
            if (!IsDialogMessageW(hwnd, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        now = Counter();
        // The first check comes more than 10 seconds after the loop starts. While periodicCheck
        // says no, lastCheck stays put, so a check may follow at once when it says yes again.
        if (periodicCheck && periodicCheck() && (now - lastCheck) * 1000 / freq > (i64)kProcessCheckIntervalMs) {
            // the check repeats unasked: it shows its message but never beeps
            CheckInstallUninstallPossible(hwnd, true);
            lastCheck = now;
        }
    }
}

// Returns null when the class or the window cannot be created. The window is not yet shown, and
// messages sent during its creation reach wndProc while GetFrameWindow does not know it yet.
HWND CreateInstallerFrameWindow(WNDPROC wndProc, const char* title, DWORD exStyle) {
    WNDCLASSEXW wcex{};
    FillWndClassEx(wcex, kInstallerWindowClass, wndProc);
    wcex.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(GetAppIconId()));
    if (ReportIf(!RegisterClassExW(&wcex))) {
        log("CreateInstallerWindow: RegisterClassExW() failed\n");
        return nullptr;
    }
    // Created with no size, since DpiScaleXY needs the window to compute it. WS_CLIPCHILDREN keeps
    // DrawFrame from painting over the controls.
    HWND hwnd = CreateWindowExW(exStyle, kInstallerWindowClass, ToWStrTemp(title),
                                WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        return nullptr;
    }
    SetFrameWindow(hwnd);
    int dx = GetInstallerWindowDx();
    int dy = kInstallerWindowDy;
    DpiScaleXY(hwnd, &dx, &dy);
    HwndResizeClientArea(hwnd, dx, dy);
    return hwnd;
}

// For use at the start of a window procedure: true means handled, with the answer in res; false
// leaves the message to the caller. onCancel must not be null.
bool HandleFrameMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool showOptions, void (*onCancel)(),
                        LRESULT* res) {
    // The labels and check boxes take the frame's yellow: the toolkit's
    // reflection would answer for them first with the system's grey.
    if (msg == WM_CTLCOLORSTATIC) {
        SetTextColor((HDC)wp, RGB(0, 0, 0));
        SetBkMode((HDC)wp, TRANSPARENT);
        *res = (LRESULT)GetStaticBackgroundBrush();
        return true;
    }
    bool handled = false;
    *res = TryReflectMessages(hwnd, msg, wp, lp, &handled);
    if (handled) {
        return true;
    }
    *res = 0;
    switch (msg) {
        case WM_DESTROY:
            // Ends RunFrameMessageLoop with exit code 0.
            PostQuitMessage(0);
            return true;
        case WM_PAINT:
            DrawFrame(hwnd, showOptions);
            return true;
        case WM_ERASEBKGND:
            *res = 1;
            // Claims the background is erased, as DrawFrame fills the whole client area; erasing
            // it first would flicker.
            return true;
        case WM_COMMAND:
            if (LOWORD(wp) == IDCANCEL) {
                onCancel();
                return true;
            }
            return false;
    }
    return false;
}
