/*
 * Pins down the integer and float point, size and rectangle types: when they are empty, which
 * edges they contain, and how they combine, round and convert to Win32 structures. Rectangles are
 * held as a corner plus extents, so much of the checking is about how near and far edges are
 * derived from those. Expected values are compared exactly, for floats too. The rotation test also
 * watches the reports that a bad angle raises.
 */
#include <gtest/gtest.h>

#include <math.h>

#include "base/Geometry.h"
#include "ReportWatch.h"

// Compares field by field, so that a failure names the field that is off. The last two numbers are
// extents, not the right and bottom edges.
static void ExpectRect(const Rect& r, int x, int y, int dx, int dy) {
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.dx, dx);
    EXPECT_EQ(r.dy, dy);
}

TEST(Geometry, EmptinessDiffersBetweenPointSizeAndRect) {
    // A point is empty when both coordinates are zero, while one zero extent is enough for a size
    // or a rectangle, wherever it lies.
    EXPECT_FALSE(Point(0, 5).IsEmpty());
    EXPECT_TRUE(Point(0, 0).IsEmpty());
    EXPECT_TRUE(Size(0, 5).IsEmpty());
    EXPECT_TRUE(SizeF(3, 0).IsEmpty());
    EXPECT_TRUE(Rect(1, 1, 0, 5).IsEmpty());
    // a negative extent alone is not empty
    EXPECT_FALSE(Rect(0, 0, -3, 4).IsEmpty());
    EXPECT_FALSE(Rect(0, 0, -3, 4).IsZero());
    EXPECT_TRUE(Rect().IsZero());
}

// The far edges are exclusive: 10 wide from 0 covers 0 to 9. Rectangles that touch therefore share
// no point.
TEST(Geometry, ContainsKeepsLeftTopEdgesOnly) {
    Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.Contains(0, 0));
    EXPECT_TRUE(r.Contains(9, 9));
    EXPECT_FALSE(r.Contains(10, 5));
    EXPECT_FALSE(r.ContainsPoint(Point(5, 10)));
    EXPECT_FALSE(r.Contains(-1, 5));
    RectF rf(0, 0, 1, 1);
    EXPECT_TRUE(rf.Contains(PointF(0.999f, 0)));
    EXPECT_FALSE(rf.Contains(PointF(1, 0)));
}

TEST(Geometry, IntersectAndUnion) {
    struct Case {
        Rect a, b, intersection, unionRect;
    };
    // In the second row the overlap runs from max(0, 5) = 5 to min(10, 15) = 10, and the union
    // from 0 to 15. Without an overlap the result is the all-zero rectangle, not an empty one at
    // the shared edge.
    const Case cases[] = {
        // touching along an edge: no intersection
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}, {0, 0, 15, 10}},
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, {0, 0, 10, 10}},
        // a negative extent counts as empty in a union: the other operand wins
        {{0, 0, -3, 4}, {1, 2, 3, 4}, {0, 0, 0, 0}, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, {0, 0, 5, -1}, {0, 0, 0, 0}, {1, 2, 3, 4}},
        // two empty rectangles: the second, unchanged
        {{5, 5, 0, 3}, {7, 8, -2, 0}, {0, 0, 0, 0}, {7, 8, -2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << "," << c.a.dx << "," << c.a.dy);
        EXPECT_EQ(c.a.Intersect(c.b), c.intersection);
        EXPECT_EQ(c.a.Union(c.b), c.unionRect);
        // the float forms follow the same steps
        RectF fa = RectF::FromRect(c.a), fb = RectF::FromRect(c.b);
        // Exact comparison works here because small whole numbers have an exact float form.
        EXPECT_EQ(fa.Intersect(fb), RectF::FromRect(c.intersection));
        EXPECT_EQ(fa.Union(fb), RectF::FromRect(c.unionRect));
    }
}

TEST(Geometry, ConstructionAndEdits) {
    // The corners may come in either order: x from 10 to 0 gives left 0 and width 10, y from 20 to
    // 5 gives top 5 and height 15.
    ExpectRect(Rect::FromXY(10, 20, 0, 5), 0, 5, 10, 15);
    ExpectRect(Rect::FromXYPoints(Point(3, 1), Point(1, 3)), 1, 1, 2, 2);
    // RectFromPoints does not normalise
    ExpectRect(Rect::RectFromPoints(Point(5, 5), Point(2, 9)), 5, 5, -3, 4);
    EXPECT_EQ(RectF::FromXY(2.5f, 1, 0.5f, 3), RectF(0.5f, 1, 2, 2));

    Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.Right(), 40);
    EXPECT_EQ(r.Bottom(), 60);
    EXPECT_EQ(r.TL(), Point(10, 20));
    EXPECT_EQ(r.BR(), Point(40, 60));
    EXPECT_EQ(r.Size(), Size(30, 40));
    // Each side moves by the given amount, so an extent changes by twice that: x 10 + 2, width 30
    // - 4, y 20 - 3, height 40 + 6.
    r.Inflate(-2, 3);
    ExpectRect(r, 12, 17, 26, 46);
    r.Offset(-12, 3);
    ExpectRect(r, 0, 20, 26, 46);
    // Insets are given per side: the left edge moves by 1 and the width shrinks by 1 + 2 = 3, then
    // the top by 3 and the height by 3 + 4 = 7.
    r.InsetLeftRight(1, 2);
    r.InsetTopBottom(3, 4);
    ExpectRect(r, 1, 23, 23, 39);
    r.SetSize(Size(7, 8));
    EXPECT_TRUE(r.EqSize(7, 8));
}

TEST(Geometry, Win32Conversions) {
    RECT rc{-5, 10, 15, 30};
    // RECT stores the far edges, so the width is 15 - (-5) = 20.
    ExpectRect(ToRect(rc), -5, 10, 20, 20);
    EXPECT_EQ(RectDx(rc), 20);
    EXPECT_EQ(RectDy(rc), 20);
    RECT back = ToRECT(Rect(-5, 10, 20, 20));
    // RECT is four LONGs without padding, so comparing bytes is the same as comparing fields.
    EXPECT_EQ(memcmp(&back, &rc, sizeof(rc)), 0);
    EXPECT_EQ(RectF::FromRECT(rc), RectF(-5, 10, 20, 20));
    POINT pt = ToPOINT(Point(-1, 2));
    EXPECT_EQ(pt.x, -1);
    EXPECT_EQ(pt.y, 2);
    // float to int conversions truncate toward zero
    EXPECT_EQ(Point::FromPointF(PointF(-1.7f, 2.7f)), Point(-1, 2));
    ExpectRect(RectF(-1.5f, 1.5f, 2.9f, -2.9f).ToRectTruncated(), -1, 1, 2, -2);
    // The far edges are summed before they are cut: 0.5 + 1.6 = 2.1 gives 2. Cutting position and
    // width first would give 0 + 1 = 1.
    RECT t = RectF(0.5f, 1.5f, 1.6f, 1.6f).ToRECTTruncated();
    EXPECT_EQ(t.left, 0);
    EXPECT_EQ(t.top, 1);
    EXPECT_EQ(t.right, 2);
    EXPECT_EQ(t.bottom, 3);
}

TEST(Geometry, RoundingAndEnclosing) {
    // each field rounded half up by itself
    ExpectRect(RectF(0.5f, 1.49f, 2.5f, -0.5f).Round(), 1, 1, 3, 0);
    // Half up means toward positive infinity, so -1.5 becomes -1 and not -2.
    ExpectRect(RectF(-1.5f, 0, 0, 0).ToRectRounded(), -1, 0, 0, 0);
    EXPECT_EQ(Size::FromSizeFRounded(SizeF(2.5f, 2.49f)), Size(3, 2));

    struct Case {
        RectF in;
        Rect out;
    };
    // Near edges go down and far edges go up: -0.5 to 0.5 becomes -1 to 1, width 2. An edge a
    // rounding error away from a whole number must not add a pixel, so 2.0000002 ends at 2, not 3.
    const Case cases[] = {
        {{0.5f, 0.5f, 1.0f, 1.0f}, {0, 0, 2, 2}},
        {{1.0f, 2.0f, 3.0f, 4.0f}, {1, 2, 3, 4}},
        // a left edge one float step below 1 counts as 1
        {{0.99999988f, 0.5f, 1.0f, 1.0f}, {1, 0, 1, 2}},
        {{0, 0, 2.0000002f, 1.0f}, {0, 0, 2, 1}},
        {{-0.5f, -1.5f, 1.0f, 1.0f}, {-1, -2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.dx << "," << c.in.dy);
        EXPECT_EQ(c.in.ToEnclosingRect(), c.out);
    }
}

TEST(Geometry, FloatEqualityIsExact) {
    float nan = NAN;
    // NaN differs from itself, so these would fail if equality compared raw bytes.
    EXPECT_NE(PointF(nan, 0), PointF(nan, 0));
    EXPECT_NE(RectF(0, 0, nan, 1), RectF(0, 0, nan, 1));
    EXPECT_EQ(PointF::FromPoint(Point(3, -4)), PointF(3, -4));
    EXPECT_EQ(SizeF::FromSize(Size(3, -4)), SizeF(3, -4));
}

TEST(Geometry, NormalizeRotation) {
    ReportWatch reports;
    // Whole quarter turns wrap into 0 to 270 without a report: -90 + 360 = 270, 450 - 360 = 90.
    const int cases[][2] = {{0, 0}, {-90, 270}, {450, 90}, {720, 0}, {-720, 0}, {180, 180}};
    for (auto& c : cases) {
        EXPECT_EQ(NormalizeRotation(c[0]), c[1]) << c[0];
    }
    EXPECT_EQ(reports.Count(), 0);
    // An angle that is no multiple of 90 gives 0 and leaves one report.
    EXPECT_EQ(NormalizeRotation(45), 0);
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_EQ(reports.Last(), "true");
}
