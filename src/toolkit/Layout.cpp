/*
 * Implements the size arithmetic behind constraint layout and the two entry points that run it on
 * a tree. Constraints methods leave their object alone and return a changed copy, so a node can
 * derive its child's limits from its own. LayoutToSize and LayoutAndSizeToContent first call
 * Layout on the root and then SetBounds with the size it returned; the order matters because nodes
 * may place children from sizes remembered in Layout. The logging functions share gEnableLayoutLog
 * and do nothing while it is false.
 */
#include "toolkit/Layout.h"

#include "base/Dpi.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"

bool gEnableLayoutLog = false;

// Clamps to the int range, so that adding to kInfinite gives kInfinite again instead of wrapping
// to a negative size: kInfinite + 16 stays kInfinite.
static int SaturateToInt(i64 v) {
    if (v > kInfinite) {
        return kInfinite;
    }
    if (v < -(i64)kInfinite - 1) {
        return -kInfinite - 1;
    }
    return (int)v;
}

int AddSaturated(int a, int b) {
    return SaturateToInt((i64)a + (i64)b);
}

int MulSaturated(int a, int b) {
    return SaturateToInt((i64)a * (i64)b);
}

int MulDivZero(int a, int b, int c) {
    if (c == 0) {
        return 0;
    }
    // The product is formed in 64 bits, the quotient is truncated toward zero and must fit an int:
    // 200 * 100 / 400 gives 50.
    return (int)((i64)a * (i64)b / (i64)c);
}

int KeepInf(int a, int b) {
    return a == kInfinite ? a : b;
}

Point OffsetPoint(Point p, int dx, int dy) {
    return Point(p.x + dx, p.y + dy);
}

// Uses only the size of outer, so the result is relative to outer's own corner: a 20 x 10 inner in
// a 100 x 50 outer lands at (80, 40).
void PlaceAtFarCorner(Rect outer, Rect* inner) {
    inner->x = outer.dx - inner->dx;
    inner->y = outer.dy - inner->dy;
}

Constraints Constraints::Unbounded() {
    return {Size(0, 0), Size(kInfinite, kInfinite)};
}

Constraints Constraints::Tight(Size size) {
    return {size, size};
}

Constraints Constraints::Loose(Size size) {
    return {Size(0, 0), size};
}

Constraints Constraints::TightForWidth(int width) {
    return {Size(width, 0), Size(width, kInfinite)};
}

Constraints Constraints::TightForHeight(int height) {
    return {Size(0, height), Size(kInfinite, height)};
}

Constraints Constraints::Loosen() const {
    return {Size(0, 0), max};
}

Constraints Constraints::LoosenWidth() const {
    Constraints c = *this;
    c.min.dx = 0;
    return c;
}

Constraints Constraints::LoosenHeight() const {
    Constraints c = *this;
    c.min.dy = 0;
    return c;
}

// Expects lo <= hi. A value of 50 becomes 30 within 0..30 and 60 within 60..100.
static int ConstrainValue(int v, int lo, int hi) {
    if (hi < v) {
        return hi;
    }
    return std::max(v, lo);
}

Size Constraints::Constrain(Size size) const {
    return Size(ConstrainWidth(size.dx), ConstrainHeight(size.dy));
}

int Constraints::ConstrainWidth(int width) const {
    return ConstrainValue(width, min.dx, max.dx);
}

int Constraints::ConstrainHeight(int height) const {
    return ConstrainValue(height, min.dy, max.dy);
}

Constraints Constraints::TightenWidth(int width) const {
    Constraints c = *this;
    int w = ConstrainWidth(width);
    c.min.dx = w;
    c.max.dx = w;
    return c;
}

Constraints Constraints::TightenHeight(int height) const {
    Constraints c = *this;
    int h = ConstrainHeight(height);
    c.min.dy = h;
    c.max.dy = h;
    return c;
}

Constraints Constraints::Tighten(Size size) const {
    Size s = Constrain(size);
    return {s, s};
}

// Takes d off both ends. The new maximum is held at or above the new minimum, so 0..10 less 16
// becomes 0..0 and not a negative range.
static void DeflateAxis(int& lo, int& hi, int d) {
    lo = std::max(0, lo - d);
    if (hi != kInfinite) {
        hi = std::max(lo, hi - d);
    }
}

Constraints Constraints::Deflate(int dx, int dy) const {
    Constraints c = *this;
    DeflateAxis(c.min.dx, c.max.dx, dx);
    DeflateAxis(c.min.dy, c.max.dy, dy);
    return c;
}

bool Constraints::HasBoundedWidth() const {
    return max.dx != kInfinite;
}

bool Constraints::HasBoundedHeight() const {
    return max.dy != kInfinite;
}

bool Constraints::IsBounded() const {
    return HasBoundedWidth() && HasBoundedHeight();
}

// The >= also counts a range whose minimum exceeds its maximum as tight.
bool Constraints::HasTightWidth() const {
    return min.dx >= max.dx;
}

bool Constraints::HasTightHeight() const {
    return min.dy >= max.dy;
}

bool Constraints::IsTight() const {
    return HasTightWidth() && HasTightHeight();
}

bool Constraints::IsNormalized() const {
    return 0 <= min.dx && min.dx <= max.dx && 0 <= min.dy && min.dy <= max.dy;
}

bool Constraints::IsSatisfiedBy(Size size) const {
    // A laid-out size must be finite, so kInfinite is refused even where the maximum is unbounded.
    if (size.dx == kInfinite || size.dy == kInfinite) {
        return false;
    }
    return min.dx <= size.dx && size.dx <= max.dx && min.dy <= size.dy && size.dy <= max.dy;
}

// Fits the maximums first, then the minimums. Each step computes the other side from the original
// size, which keeps rounding errors from adding up. With a maximum of 100 x 100 and no minimum,
// 400 x 800 first becomes 100 x 200 and then 50 x 100.
Size Constraints::ConstrainAndAttemptToPreserveAspectRatio(Size size) const {
    if (IsTight()) {
        return min;
    }
    int w = size.dx;
    int h = size.dy;
    if (w > max.dx) {
        w = max.dx;
        h = MulDivZero(size.dy, max.dx, size.dx);
    }
    if (h > max.dy) {
        h = max.dy;
        w = MulDivZero(size.dx, max.dy, size.dy);
    }
    if (w < min.dx) {
        w = min.dx;
        h = MulDivZero(size.dy, min.dx, size.dx);
    }
    if (h < min.dy) {
        h = min.dy;
        w = MulDivZero(size.dx, min.dy, size.dy);
    }
    // When the limits and the ratio can't both be met, the limits win.
    return Constrain(Size(w, h));
}

Insets DpiScaledInsets(HWND hwnd, int top, int right, int bottom, int left) {
    ReportIf(top < 0);
    // The -1 markers are resolved before scaling. Values 8, 4 give top 8, right 4, bottom 8, left
    // 4; three values without a left one are reported.
    if (right == -1) {
        right = top;
        bottom = top;
        left = top;
    } else if (bottom == -1) {
        bottom = top;
        left = right;
    } else {
        ReportIf(left == -1);
    }
    Insets res;
    res.top = DpiScale(hwnd, top);
    res.right = DpiScale(hwnd, right);
    res.bottom = DpiScale(hwnd, bottom);
    res.left = DpiScale(hwnd, left);
    return res;
}

Insets DefaultInsets() {
    // Plain values, not scaled to any window's DPI.
    return Insets{8, 8, 8, 8};
}

LayoutBase::LayoutBase(const char* kind) {
    this->kind = kind;
}

const char* LayoutBase::GetKind() {
    return kind;
}

void LayoutBase::SetVisibility(Visibility v) {
    visibility = v;
}

Visibility LayoutBase::GetVisibility() {
    return visibility;
}

void LayoutBase::SetBounds(Rect bounds) {
    lastBounds = bounds;
}

bool IsLayoutOfKind(ILayout* layout, const char* kind) {
    // Kinds are compared by address, so pass the shared kind variable and not a literal with the
    // same text. A null layout is of no kind.
    return layout && layout->GetKind() == kind;
}

bool IsCollapsed(ILayout* layout) {
    return layout->GetVisibility() == Visibility::Collapse;
}

Size LayoutToSize(ILayout* layout, Size size) {
    LayoutLogf("\nLayoutToSize() %d,%d\n", size.dx, size.dy);
    Size s = layout->Layout(Constraints::Tight(size));
    layout->SetBounds(Rect(0, 0, s.dx, s.dy));
    return s;
}

Size LayoutAndSizeToContent(ILayout* layout, int minDx, int minDy, HWND hwnd) {
    LayoutLogf("\nLayoutAndSizeToContent() %d,%d\n", minDx, minDy);
    // Only the minimum is set. With no maximum to stop at, the tree itself has to come up with a
    // finite size, as the window is resized to it.
    Constraints c = Constraints::Unbounded();
    c.min = Size(minDx, minDy);
    Size s = layout->Layout(c);
    layout->SetBounds(Rect(0, 0, s.dx, s.dy));
    HwndSetClientSize(hwnd, s.dx, s.dy, false);
    HwndScheduleRepaint(hwnd);
    return s;
}

// one debug line is cut to this many bytes
constexpr int kMaxLayoutLogLine = 512;

void LayoutLogf(const char* fmt, ...) {
    if (!gEnableLayoutLog) {
        return;
    }
    char buf[kMaxLayoutLogLine];
    va_list args;
    va_start(args, fmt);
    // vsnprintf cuts a long line to the buffer and still terminates it.
    vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    OutputDebugStringA(buf);
}

static void LogAxis(const char* name, int lo, int hi) {
    char a[16], b[16];
    // "Inf" has no format specifier, so the extra argument is ignored. Equal ends are printed
    // once: 0 and kInfinite give "0 - Inf", 50 and 50 give "50".
    snprintf(a, sizeof(a), lo == kInfinite ? "Inf" : "%d", lo);
    snprintf(b, sizeof(b), hi == kInfinite ? "Inf" : "%d", hi);
    if (lo == hi) {
        LayoutLogf("%s%s ", name, a);
    } else {
        LayoutLogf("%s%s - %s ", name, a, b);
    }
}

void LayoutLogConstraints(const Constraints& c, const char* suffix) {
    if (!gEnableLayoutLog) {
        return;
    }
    LogAxis("dx: ", c.min.dx, c.max.dx);
    LogAxis("dy: ", c.min.dy, c.max.dy);
    // Passed through "%s" so that a percent sign in suffix is not read as a format.
    LayoutLogf("%s", suffix);
}
