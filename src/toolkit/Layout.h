// The constraint-based layout of toolkit windows: a tree of nodes, each asked
// for its size under constraints (Layout) and then given its rectangle
// (SetBounds). Leaves are windows and controls; inner nodes are boxes,
// padding, alignment, spacers and grids. A node owns its children.
// UI thread only.
#pragma once

#include "base/Geometry.h"

// INT_MAX in a maximum means unbounded on that axis
constexpr int kInfinite = 0x7fffffff;

enum class Visibility : int {
    Visible = 0,
    Hidden = 1,   // not shown, keeps its place in a layout
    Collapse = 2, // not shown, takes no space
};

struct Constraints {
    Size min;
    Size max;

    static Constraints Unbounded();
    static Constraints Tight(Size size);
    static Constraints Loose(Size size);
    static Constraints TightForWidth(int width);
    static Constraints TightForHeight(int height);

    Constraints Loosen() const;
    Constraints LoosenWidth() const;
    Constraints LoosenHeight() const;
    Size Constrain(Size size) const;
    int ConstrainWidth(int width) const;
    int ConstrainHeight(int height) const;
    Constraints TightenWidth(int width) const;
    Constraints TightenHeight(int height) const;
    Constraints Tighten(Size size) const;
    // minimums never go below 0; unbounded maximums stay unbounded
    Constraints Deflate(int dx, int dy) const;
    bool HasBoundedWidth() const;
    bool HasBoundedHeight() const;
    bool IsBounded() const;
    bool HasTightWidth() const;
    bool HasTightHeight() const;
    bool IsTight() const;
    bool IsNormalized() const;
    bool IsSatisfiedBy(Size size) const;
    Size ConstrainAndAttemptToPreserveAspectRatio(Size size) const;
};

// CSS order
struct Insets {
    int top = 0;
    int right = 0;
    int bottom = 0;
    int left = 0;
};

// CSS shorthand scaled to the window's DPI: right -1 means all four equal
// top; else bottom -1 means bottom = top and left = right
Insets DpiScaledInsets(HWND hwnd, int top, int right = -1, int bottom = -1, int left = -1);
Insets DefaultInsets();

// a * b / c in 64 bits; 0 when c is 0
int MulDivZero(int a, int b, int c);
// a when a is unbounded, else b
int KeepInf(int a, int b);
// a + b in 64 bits, saturated to the int range
int AddSaturated(int a, int b);
// a * b in 64 bits, saturated to the int range
int MulSaturated(int a, int b);
Point OffsetPoint(Point p, int dx, int dy);
void PlaceAtFarCorner(Rect outer, Rect* inner);

class ILayout {
  public:
    const char* kind = nullptr; // compared by pointer

    virtual ~ILayout() = default;
    virtual const char* GetKind() = 0;
    virtual void SetVisibility(Visibility) = 0;
    virtual Visibility GetVisibility() = 0;
    virtual int MinIntrinsicHeight(int width) = 0;
    virtual int MinIntrinsicWidth(int height) = 0;
    virtual Size Layout(Constraints bc) = 0;
    virtual void SetBounds(Rect bounds) = 0;
};

// the base of every node except windows
class LayoutBase : public ILayout {
  public:
    Visibility visibility = Visibility::Visible;
    Rect lastBounds;

    explicit LayoutBase(const char* kind);
    const char* GetKind() override;
    void SetVisibility(Visibility) override;
    Visibility GetVisibility() override;
    void SetBounds(Rect bounds) override;
};

bool IsLayoutOfKind(ILayout* layout, const char* kind);
bool IsCollapsed(ILayout* layout);

// lays the tree out into exactly size and places it at (0, 0)
Size LayoutToSize(ILayout* layout, Size size);
// lays the tree out at its natural size (at least minDx x minDy), places it
// at (0, 0) and sizes the window's client area to it
Size LayoutAndSizeToContent(ILayout* layout, int minDx, int minDy, HWND hwnd);

// Debug lines of the layout code, written with OutputDebugStringA only when
// gEnableLayoutLog is set (never by the program itself).
extern bool gEnableLayoutLog;
void LayoutLogf(const char* fmt, ...);
// "dx: min - max dy: min - max " and the suffix
void LayoutLogConstraints(const Constraints& c, const char* suffix);
