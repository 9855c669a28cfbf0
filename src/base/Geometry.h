// Positions, extents and rectangles: integer forms for window coordinates and
// pixels, float forms for page coordinates and anything scaled. Plain values,
// copied freely. A rectangle is a top-left corner plus an extent; its right
// and bottom edges (x + dx, y + dy) lie outside it.
#pragma once

#include "base/BaseUtil.h"

struct PointF;
struct SizeF;
struct RectF;

struct Point {
    int x = 0;
    int y = 0;

    Point() = default;
    Point(int x, int y) : x(x), y(y) {
    }

    // the origin; unlike Size::IsEmpty, both coordinates must be 0
    bool IsEmpty() const;
    bool Eq(int x, int y) const;
    bool operator==(const Point& other) const;
    bool operator!=(const Point& other) const;

    // truncates toward zero
    static Point FromPointF(const PointF& p);
};

struct PointF {
    float x = 0;
    float y = 0;

    PointF() = default;
    PointF(float x, float y) : x(x), y(y) {
    }

    bool IsEmpty() const;
    // exact comparison: a NaN field never compares equal
    bool operator==(const PointF& other) const;
    bool operator!=(const PointF& other) const;

    static PointF FromPoint(const Point& p);
};

struct Size {
    int dx = 0;
    int dy = 0;

    Size() = default;
    Size(int dx, int dy) : dx(dx), dy(dy) {
    }

    // either extent is 0
    bool IsEmpty() const;
    bool operator==(const Size& other) const;
    bool operator!=(const Size& other) const;

    // each value rounded half up (floor(v + 0.5) in double precision)
    static Size FromSizeFRounded(const SizeF& s);
};

struct SizeF {
    float dx = 0;
    float dy = 0;

    SizeF() = default;
    SizeF(float dx, float dy) : dx(dx), dy(dy) {
    }

    bool IsEmpty() const;
    bool operator==(const SizeF& other) const;
    bool operator!=(const SizeF& other) const;

    static SizeF FromSize(const Size& s);
};

// Same field order as the GDI+ integer rectangle (X, Y, Width, Height), so
// conversion is a field-by-field copy.
struct Rect {
    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;

    Rect() = default;
    // no normalisation: a negative extent is kept
    Rect(int x, int y, int dx, int dy) : x(x), y(y), dx(dx), dy(dy) {
    }

    // min is the top-left corner, max the bottom-right; not normalised
    static Rect RectFromPoints(const Point& min, const Point& max);
    // normalised: any two opposite corners
    static Rect FromXY(int x1, int y1, int x2, int y2);
    static Rect FromXYPoints(const Point& p1, const Point& p2);
    static Rect FromRECT(const RECT& r);

    int Right() const;
    int Bottom() const;
    Point TL() const;
    Point BR() const;
    ::Size Size() const;
    void SetSize(const ::Size& size);
    bool EqSize(int dx, int dy) const;

    // all four fields are 0
    bool IsZero() const;
    // an extent of 0; a negative extent alone does not make it empty
    bool IsEmpty() const;
    // the left and top edges are inside, the right and bottom edges outside
    bool Contains(int px, int py) const;
    bool ContainsPoint(const Point& p) const;

    // the all-zero rectangle when they only touch or do not meet
    Rect Intersect(const Rect& other) const;
    // an operand with a zero or negative extent never widens the result
    Rect Union(const Rect& other) const;

    void Offset(int ox, int oy);
    // negative values shrink
    void Inflate(int ix, int iy);
    void InsetLeftRight(int left, int right);
    void InsetTopBottom(int top, int bottom);

    bool Equals(const Rect& other) const;
    bool operator==(const Rect& other) const;
    bool operator!=(const Rect& other) const;
};

struct RectF {
    float x = 0;
    float y = 0;
    float dx = 0;
    float dy = 0;

    RectF() = default;
    RectF(float x, float y, float dx, float dy) : x(x), y(y), dx(dx), dy(dy) {
    }

    static RectF RectFromPosSize(const PointF& pos, const SizeF& size);
    static RectF RectFromPoints(const PointF& min, const PointF& max);
    static RectF FromXY(float x1, float y1, float x2, float y2);
    static RectF FromXYPoints(const PointF& p1, const PointF& p2);
    // the extent is computed in int, then converted
    static RectF FromRECT(const RECT& r);
    static RectF FromRect(const Rect& r);

    float Right() const;
    float Bottom() const;
    PointF TL() const;
    PointF BR() const;
    SizeF Size() const;
    void SetSize(const SizeF& size);

    bool IsEmpty() const;
    bool Contains(const PointF& p) const;
    RectF Intersect(const RectF& other) const;
    RectF Union(const RectF& other) const;
    void Offset(float ox, float oy);
    void Inflate(float ix, float iy);

    bool Equals(const RectF& other) const;
    bool operator==(const RectF& other) const;
    bool operator!=(const RectF& other) const;

    // each field truncated toward zero by itself
    Rect ToRectTruncated() const;
    // edges truncated; right and bottom summed in float first
    RECT ToRECTTruncated() const;
    // each field rounded half up by itself (the extent is not recomputed
    // from rounded edges)
    Rect Round() const;
    Rect ToRectRounded() const;
    // the smallest integer rectangle that covers this one, ignoring
    // float rounding errors around whole numbers
    Rect ToEnclosingRect() const;
};

Rect ToRect(const RECT& r);
RECT ToRECT(const Rect& r);
POINT ToPOINT(const Point& p);
int RectDx(const RECT& r);
int RectDy(const RECT& r);

// a page rotation in 0..359; a rotation that is not a multiple of 90 is
// reported and becomes 0
int NormalizeRotation(int degrees);
