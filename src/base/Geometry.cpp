/*
 * Does the arithmetic on points, sizes and rectangles and converts between their int, float and
 * Windows forms. A rectangle here stores a corner and an extent while a RECT stores four edges, so
 * conversions subtract or add the corner. The int and float rectangles share one pair of templates
 * for intersection and union, and half-up rounding goes through one helper, so both forms follow
 * the same rules. No state is kept between calls; moving, inflating, insetting and resizing change
 * the rectangle in place, and the other operations return new values.
 */
#include "base/Geometry.h"

#include <math.h>

// the float epsilon (2^-23): a coordinate that is a rounding error away from a
// whole number must not grow an enclosing rectangle by a pixel
constexpr float kEnclosingEpsilon = 1.1920929e-7f;

// floor(v + 0.5) in double precision, then truncated to int
static int RoundHalfUp(double v) {
    // 2.5 gives 3 and -2.5 gives -2. In float, 0.49999997 + 0.5 would already round up to 1; in
    // double the sum stays below 1 and gives 0. The result must fit an int.
    return (int)floor(v + 0.5);
}

bool Point::IsEmpty() const {
    return x == 0 && y == 0;
}

bool Point::Eq(int px, int py) const {
    return x == px && y == py;
}

bool Point::operator==(const Point& other) const {
    return x == other.x && y == other.y;
}

bool Point::operator!=(const Point& other) const {
    return !(*this == other);
}

// The cast drops the fraction, so -1.5 becomes -1, where floor would give -2.
Point Point::FromPointF(const PointF& p) {
    return Point((int)p.x, (int)p.y);
}

bool PointF::IsEmpty() const {
    return x == 0 && y == 0;
}

bool PointF::operator==(const PointF& other) const {
    return x == other.x && y == other.y;
}

bool PointF::operator!=(const PointF& other) const {
    return !(*this == other);
}

// A float holds whole numbers exactly only up to 2^24: 16777217 becomes 16777216.
PointF PointF::FromPoint(const Point& p) {
    return PointF((float)p.x, (float)p.y);
}

bool Size::IsEmpty() const {
    return dx == 0 || dy == 0;
}

bool Size::operator==(const Size& other) const {
    return dx == other.dx && dy == other.dy;
}

bool Size::operator!=(const Size& other) const {
    return !(*this == other);
}

Size Size::FromSizeFRounded(const SizeF& s) {
    return Size(RoundHalfUp(s.dx), RoundHalfUp(s.dy));
}

bool SizeF::IsEmpty() const {
    return dx == 0 || dy == 0;
}

bool SizeF::operator==(const SizeF& other) const {
    return dx == other.dx && dy == other.dy;
}

bool SizeF::operator!=(const SizeF& other) const {
    return !(*this == other);
}

SizeF SizeF::FromSize(const Size& s) {
    return SizeF((float)s.dx, (float)s.dy);
}

// Intersection and union share their steps between the int and float forms.
template <typename R, typename T>
static R IntersectRects(const R& a, const R& b) {
    // The overlap runs from the larger left edge to the smaller right edge: x 0, dx 10 and x 5, dx
    // 10 give left 5 and width min(10, 15) - 5 = 5.
    T left = std::max(a.x, b.x);
    T width = std::min(a.x + a.dx, b.x + b.dx) - left;
    // Rectangles that only touch have width 0 here. Returning the default value, not a flat
    // rectangle at the shared edge, lets callers test for no overlap with one comparison.
    if (width <= 0) {
        return R();
    }
    T top = std::max(a.y, b.y);
    T height = std::min(a.y + a.dy, b.y + b.dy) - top;
    if (height <= 0) {
        return R();
    }
    return R(left, top, width, height);
}

// here "empty" includes a negative extent, unlike IsEmpty
template <typename R, typename T>
static R UnionRects(const R& a, const R& b) {
    // Without this check an empty rectangle at the origin would drag the union's corner to 0, 0.
    // When both are empty, b is returned as it is.
    if (a.dx <= 0 || a.dy <= 0) {
        return b;
    }
    if (b.dx <= 0 || b.dy <= 0) {
        return a;
    }
    T x = std::min(a.x, b.x);
    T y = std::min(a.y, b.y);
    // The extent is the outermost right edge minus the new left one: x 0, dx 10 and x 20, dx 5
    // give 25 - 0 = 25, gap included.
    T dx = std::max(a.x + a.dx, b.x + b.dx) - x;
    T dy = std::max(a.y + a.dy, b.y + b.dy) - y;
    return R(x, y, dx, dy);
}

Rect Rect::RectFromPoints(const Point& min, const Point& max) {
    return Rect(min.x, min.y, max.x - min.x, max.y - min.y);
}

// The corners may come in any order, as in a drag up and to the left: (10, 8) and (4, 2) give x 4,
// y 2, dx 6, dy 6.
Rect Rect::FromXY(int x1, int y1, int x2, int y2) {
    int x = std::min(x1, x2);
    int y = std::min(y1, y2);
    return Rect(x, y, std::max(x1, x2) - x, std::max(y1, y2) - y);
}

Rect Rect::FromXYPoints(const Point& p1, const Point& p2) {
    return FromXY(p1.x, p1.y, p2.x, p2.y);
}

Rect Rect::FromRECT(const RECT& r) {
    return Rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

int Rect::Right() const {
    return x + dx;
}

int Rect::Bottom() const {
    return y + dy;
}

Point Rect::TL() const {
    return Point(x, y);
}

Point Rect::BR() const {
    return Point(x + dx, y + dy);
}

::Size Rect::Size() const {
    return ::Size(dx, dy);
}

// Inside Rect the plain name Size means the member function, so the struct needs the global
// qualifier.
void Rect::SetSize(const ::Size& size) {
    dx = size.dx;
    dy = size.dy;
}

bool Rect::EqSize(int otherDx, int otherDy) const {
    return dx == otherDx && dy == otherDy;
}

bool Rect::IsZero() const {
    return x == 0 && y == 0 && dx == 0 && dy == 0;
}

bool Rect::IsEmpty() const {
    return dx == 0 || dy == 0;
}

// With x 0 and dx 10, px 9 is inside and 10 is not, so of two rectangles side by side just one
// contains a point on their shared edge. A negative extent contains nothing.
bool Rect::Contains(int px, int py) const {
    return px >= x && px < x + dx && py >= y && py < y + dy;
}

bool Rect::ContainsPoint(const Point& p) const {
    return Contains(p.x, p.y);
}

Rect Rect::Intersect(const Rect& other) const {
    return IntersectRects<Rect, int>(*this, other);
}

Rect Rect::Union(const Rect& other) const {
    return UnionRects<Rect, int>(*this, other);
}

void Rect::Offset(int ox, int oy) {
    x += ox;
    y += oy;
}

// The extent changes by twice the amount because both sides move. Nothing is clamped: dx 4
// inflated by -3 becomes -2, which IsEmpty does not report but Intersect and Union treat as empty.
void Rect::Inflate(int ix, int iy) {
    x -= ix;
    y -= iy;
    dx += 2 * ix;
    dy += 2 * iy;
}

// Taking both insets off dx moves the right edge in by exactly right, although x has moved too.
void Rect::InsetLeftRight(int left, int right) {
    x += left;
    dx -= left + right;
}

void Rect::InsetTopBottom(int top, int bottom) {
    y += top;
    dy -= top + bottom;
}

bool Rect::Equals(const Rect& other) const {
    return x == other.x && y == other.y && dx == other.dx && dy == other.dy;
}

bool Rect::operator==(const Rect& other) const {
    return Equals(other);
}

bool Rect::operator!=(const Rect& other) const {
    return !Equals(other);
}

RectF RectF::RectFromPosSize(const PointF& pos, const SizeF& size) {
    return RectF(pos.x, pos.y, size.dx, size.dy);
}

RectF RectF::RectFromPoints(const PointF& min, const PointF& max) {
    return RectF(min.x, min.y, max.x - min.x, max.y - min.y);
}

RectF RectF::FromXY(float x1, float y1, float x2, float y2) {
    float x = std::min(x1, x2);
    float y = std::min(y1, y2);
    return RectF(x, y, std::max(x1, x2) - x, std::max(y1, y2) - y);
}

RectF RectF::FromXYPoints(const PointF& p1, const PointF& p2) {
    return FromXY(p1.x, p1.y, p2.x, p2.y);
}

RectF RectF::FromRECT(const RECT& r) {
    return FromRect(Rect::FromRECT(r));
}

RectF RectF::FromRect(const Rect& r) {
    return RectF((float)r.x, (float)r.y, (float)r.dx, (float)r.dy);
}

float RectF::Right() const {
    return x + dx;
}

float RectF::Bottom() const {
    return y + dy;
}

PointF RectF::TL() const {
    return PointF(x, y);
}

PointF RectF::BR() const {
    return PointF(x + dx, y + dy);
}

SizeF RectF::Size() const {
    return SizeF(dx, dy);
}

void RectF::SetSize(const SizeF& size) {
    dx = size.dx;
    dy = size.dy;
}

bool RectF::IsEmpty() const {
    return dx == 0 || dy == 0;
}

bool RectF::Contains(const PointF& p) const {
    return p.x >= x && p.x < x + dx && p.y >= y && p.y < y + dy;
}

RectF RectF::Intersect(const RectF& other) const {
    return IntersectRects<RectF, float>(*this, other);
}

RectF RectF::Union(const RectF& other) const {
    return UnionRects<RectF, float>(*this, other);
}

void RectF::Offset(float ox, float oy) {
    x += ox;
    y += oy;
}

void RectF::Inflate(float ix, float iy) {
    x -= ix;
    y -= iy;
    dx += 2 * ix;
    dy += 2 * iy;
}

bool RectF::Equals(const RectF& other) const {
    return x == other.x && y == other.y && dx == other.dx && dy == other.dy;
}

bool RectF::operator==(const RectF& other) const {
    return Equals(other);
}

bool RectF::operator!=(const RectF& other) const {
    return !Equals(other);
}

// The right edge can differ from ToRECTTruncated: x 0.6 and dx 1.6 give 0 and 1, so right is 1,
// while there 2.2 truncates to 2.
Rect RectF::ToRectTruncated() const {
    return Rect((int)x, (int)y, (int)dx, (int)dy);
}

RECT RectF::ToRECTTruncated() const {
    float right = x + dx;
    float bottom = y + dy;
    return RECT{(LONG)x, (LONG)y, (LONG)right, (LONG)bottom};
}

Rect RectF::Round() const {
    // Equal extents stay equal wherever the rectangle lies, but the right edge may not be the
    // rounded one: x 0.4 and dx 1.4 give 0 + 1 = 1, though 1.8 rounds to 2.
    return Rect(RoundHalfUp(x), RoundHalfUp(y), RoundHalfUp(dx), RoundHalfUp(dy));
}

Rect RectF::ToRectRounded() const {
    return Round();
}

Rect RectF::ToEnclosingRect() const {
    float right = x + dx;
    float bottom = y + dy;
    // The epsilon pulls both edges inward before rounding outward: x 0.5 and right 2.5 become 0
    // and 3, while x 0.99999994 becomes 1, not 0.
    int x1 = (int)floorf(x + kEnclosingEpsilon);
    int y1 = (int)floorf(y + kEnclosingEpsilon);
    int x2 = (int)ceilf(right - kEnclosingEpsilon);
    int y2 = (int)ceilf(bottom - kEnclosingEpsilon);
    return Rect::FromXY(x1, y1, x2, y2);
}

Rect ToRect(const RECT& r) {
    return Rect::FromRECT(r);
}

RECT ToRECT(const Rect& r) {
    return RECT{r.x, r.y, r.x + r.dx, r.y + r.dy};
}

POINT ToPOINT(const Point& p) {
    return POINT{p.x, p.y};
}

int RectDx(const RECT& r) {
    return r.right - r.left;
}

int RectDy(const RECT& r) {
    return r.bottom - r.top;
}

// Whole turns are added or taken off until the value is in range, so -90 becomes 270, 450 becomes
// 90 and 360 becomes 0.
int NormalizeRotation(int degrees) {
    while (degrees < 0) {
        degrees += 360;
    }
    while (degrees >= 360) {
        degrees -= 360;
    }
    if (degrees % 90 == 0) {
        return degrees;
    }
    ReportIf(true);
    return 0;
}
