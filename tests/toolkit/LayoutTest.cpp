/*
 * Checks the layout arithmetic without opening a window, by running containers over children whose
 * natural size is known. Layout takes constraints and returns the chosen size, then SetBounds
 * hands out rectangles that the tests read back from lastBounds. Each test that places children
 * calls Layout first. Leaves are made with new and handed to a container; the tests themselves
 * delete only the one a table refused.
 */
#include <gtest/gtest.h>

#include "../base/ReportWatch.h"
#include "base/Dpi.h"
#include "toolkit/BoxLayout.h"
#include "toolkit/LayoutNodes.h"

// a leaf of a fixed natural size that records where it was placed
struct Leaf : LayoutBase {
    Size size;
    Leaf(int dx, int dy) : LayoutBase("leaf"), size(dx, dy) {
    }
    // The proposed width is ignored: the leaf never wraps, so its height is the same at any width.
    int MinIntrinsicHeight(int) override {
        return size.dy;
    }
    int MinIntrinsicWidth(int) override {
        return size.dx;
    }
    // The constraints win over the natural size, so the result can differ from size.
    Size Layout(Constraints bc) override {
        return bc.Constrain(size);
    }
};

static Constraints Bounded(int maxDx, int maxDy) {
    return Constraints::Loose(Size(maxDx, maxDy));
}

TEST(Constraints, Arithmetic) {
    struct Case {
        Constraints c;
        int dx, dy;
        Constraints expected;
    };
    // Deflate lowers both limits but stops at zero, and an infinite limit stays infinite. In the
    // second row the height minimum 0 - 4 gives 0; in the third 8 - 10 gives 0 on both axes.
    const Case deflates[] = {
        {{Size(5, 5), Size(100, 100)}, 10, 10, {Size(0, 0), Size(90, 90)}},
        {{Size(50, 0), Size(55, kInfinite)}, 10, 4, {Size(40, 0), Size(45, kInfinite)}},
        {{Size(8, 8), Size(8, 8)}, 10, 10, {Size(0, 0), Size(0, 0)}},
    };
    for (const Case& c : deflates) {
        Constraints d = c.c.Deflate(c.dx, c.dy);
        EXPECT_EQ(d.min, c.expected.min);
        EXPECT_EQ(d.max, c.expected.max);
    }
    Constraints c{Size(10, 20), Size(100, kInfinite)};
    EXPECT_EQ(c.Constrain(Size(5, 5)), Size(10, 20));
    // Each axis is clamped on its own: the width drops to 100, while the unbounded height keeps
    // its 500.
    EXPECT_EQ(c.Constrain(Size(500, 500)), Size(100, 500));
    EXPECT_EQ(c.TightenWidth(500).min.dx, 100);
    EXPECT_FALSE(c.IsBounded());
    // An infinite size is refused even where no limit is set.
    EXPECT_FALSE(Constraints::Unbounded().IsSatisfiedBy(Size(kInfinite, 0)));
    EXPECT_TRUE(Constraints::Tight(Size(3, 4)).IsTight());
    // The width is halved to 100 and the height follows to 50; clamping each axis alone would give
    // 100 by 100.
    EXPECT_EQ(Bounded(100, 100).ConstrainAndAttemptToPreserveAspectRatio(Size(200, 100)), Size(100, 50));
    EXPECT_EQ(AddSaturated(kInfinite, 5), kInfinite);
    // A zero divisor yields 0 rather than a division fault.
    EXPECT_EQ(MulDivZero(3, 4, 0), 0);
}

TEST(Layout, InsetsShorthand) {
    // -1 marks a side left out. One value serves all four sides; with two, the bottom copies the
    // top and the left copies the right.
    struct Case {
        int t, r, b, l;
        Insets expected;
    };
    const Case cases[] = {
        {4, -1, -1, -1, {4, 4, 4, 4}},
        {4, 8, -1, -1, {4, 8, 4, 8}},
        {1, 2, 3, 4, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Insets in = DpiScaledInsets(nullptr, c.t, c.r, c.b, c.l);
        // The expected values are scaled too, so the comparison holds at any DPI.
        EXPECT_EQ(in.top, DpiScale(nullptr, c.expected.top));
        EXPECT_EQ(in.right, DpiScale(nullptr, c.expected.right));
        EXPECT_EQ(in.bottom, DpiScale(nullptr, c.expected.bottom));
        EXPECT_EQ(in.left, DpiScale(nullptr, c.expected.left));
    }
    ReportWatch reports;
    // Three values are no valid shorthand: leaving out only the left side is reported.
    DpiScaledInsets(nullptr, 1, 2, 3, -1);
    EXPECT_EQ(reports.Last(), "left == -1");
}

TEST(BoxLayout, DefaultAlignments) {
    VBox v;
    HBox h;
    EXPECT_EQ(v.alignMain, MainStart);
    EXPECT_EQ(v.alignCross, CrossStart);
    EXPECT_EQ(h.alignMain, MainStart);
    EXPECT_EQ(h.alignCross, CrossStretch);
}

// The natural heights 50 + 70 leave 180 of the 300 free. Shares of 1 and 3 give 45 and 135 more,
// hence heights 95 and 205, with the second child starting at 20 + 95 = 115.
TEST(BoxLayout, FlexSharesTheFreeSpaceAndIsReported) {
    VBox box;
    Leaf* a = new Leaf(40, 50);
    Leaf* b = new Leaf(30, 70);
    box.AddChild(a, 1);
    box.AddChild(b, 3);
    Size s = box.Layout(Bounded(200, 300));
    // the children fill 300: the box reports what it placed
    EXPECT_EQ(s, Size(40, 300));
    box.alignMain = MainEnd; // ignored while flex is on
    box.SetBounds(Rect(10, 20, 40, 300));
    EXPECT_EQ(a->lastBounds, Rect(10, 20, 40, 95));
    EXPECT_EQ(b->lastBounds, Rect(10, 115, 30, 205));
}

// The space left after the children is split by mode. Three children leave 40: two gaps of 20 for
// space-between, four of 10 for space-evenly. A lone space-between child has no gap to widen and
// is centred at 80 / 2 = 40.
TEST(BoxLayout, MainAxisAlignment) {
    struct Case {
        u8 align;
        int nChildren;
        int expectedY[3];
    };
    // 20-pixel children in 100 pixels
    const Case cases[] = {
        {MainSpaceBetween, 1, {40}},
        {MainSpaceBetween, 3, {0, 40, 80}},
        {MainSpaceEvenly, 3, {10, 40, 70}},
        {MainCenter, 2, {30, 50}},
        {MainEnd, 2, {60, 80}},
        {MainStart, 2, {0, 20}},
    };
    for (const Case& c : cases) {
        VBox box;
        box.alignMain = c.align;
        Leaf* leaves[3];
        for (int i = 0; i < c.nChildren; i++) {
            leaves[i] = new Leaf(10, 20);
            box.AddChild(leaves[i]);
        }
        box.Layout(Bounded(10, 100));
        box.SetBounds(Rect(0, 0, 10, 100));
        for (int i = 0; i < c.nChildren; i++) {
            // The cast makes a failure print the number; a u8 would be streamed as a character.
            EXPECT_EQ(leaves[i]->lastBounds.y, c.expectedY[i]) << (int)c.align << " child " << i;
        }
    }
}

// Three equal slots of 90 / 3 = 30 remain although the middle child is collapsed, so the last one
// starts at 60 and not at 45.
TEST(BoxLayout, HomogeneousKeepsCollapsedSlots) {
    HBox box;
    box.alignMain = MainHomogeneous;
    Leaf* a = new Leaf(10, 10);
    Leaf* b = new Leaf(10, 10);
    Leaf* c = new Leaf(10, 10);
    b->SetVisibility(Visibility::Collapse);
    box.AddChild(a);
    box.AddChild(b);
    box.AddChild(c);
    box.Layout(Bounded(90, 10));
    box.SetBounds(Rect(0, 0, 90, 10));
    EXPECT_EQ(a->lastBounds.x, 0);
    EXPECT_EQ(c->lastBounds.x, 60);
}

TEST(BoxLayout, HomogeneousOnAnUnboundedAxis) {
    VBox box;
    box.alignMain = MainHomogeneous;
    box.AddChild(new Leaf(10, 10));
    box.AddChild(new Leaf(10, 30));
    // each child gets the largest natural size, not INT_MAX / n
    Size s = box.Layout(Constraints::Unbounded());
    EXPECT_EQ(s.dy, 60);
    EXPECT_EQ(box.MinIntrinsicHeight(kInfinite), 60);
    // The shorter child is given the full slot of 30, not its natural 10.
    EXPECT_EQ(box.children[0].size.dy, 30);
}

// The two widths add up to 4000000000, more than a 32-bit int holds. The sum has to stop at
// kInfinite, as wrapping round would give a negative width.
TEST(BoxLayout, SumsSaturate) {
    HBox box;
    box.alignCross = CrossStart;
    box.AddChild(new Leaf(2000000000, 5));
    box.AddChild(new Leaf(2000000000, 5));
    EXPECT_EQ(box.MinIntrinsicWidth(kInfinite), kInfinite);
    Size s = box.Layout(Constraints::Unbounded());
    EXPECT_EQ(s.dx, kInfinite);
    EXPECT_EQ(box.totalSize, kInfinite);
}

TEST(BoxLayout, CollapsedAndCrossAxis) {
    VBox all;
    all.alignCross = CrossStretch;
    Leaf* hidden = new Leaf(10, 10);
    hidden->SetVisibility(Visibility::Collapse);
    all.AddChild(hidden);
    // With its only child collapsed the box has no height, yet stretching still claims the full
    // width offered.
    EXPECT_EQ(all.Layout(Bounded(200, 300)), Size(200, 0));

    VBox centred;
    centred.alignCross = CrossCenter;
    Leaf* wide = new Leaf(120, 10);
    centred.AddChild(wide);
    centred.Layout(Constraints::Unbounded());
    // The offset is (100 - 120) / 2 = -10; it is not clamped to the box's edge.
    centred.SetBounds(Rect(0, 0, 100, 10));
    // wider than the box: overhangs both sides equally
    EXPECT_EQ(wide->lastBounds, Rect(-10, 0, 120, 10));
}

TEST(LayoutNodes, PaddingAndAlign) {
    Leaf* leaf = new Leaf(20, 10);
    // The insets run top, right, bottom, left: the width is 20 + 2 + 4 = 26 and the height 10 + 1
    // + 3 = 14. The leaf then moves in by left 4 and top 1.
    Padding pad(leaf, Insets{1, 2, 3, 4});
    EXPECT_EQ(pad.Layout(Bounded(100, 100)), Size(26, 14));
    EXPECT_EQ(pad.MinIntrinsicWidth(0), 26);
    pad.SetBounds(Rect(10, 10, 26, 14));
    EXPECT_EQ(leaf->lastBounds, Rect(14, 11, 20, 10));
    EXPECT_TRUE(IsPadding(&pad));

    Leaf* inner = new Leaf(20, 10);
    Align align(inner);
    align.hAlign = kAlignEnd;
    align.vAlign = kAlignCenter;
    // Tight constraints make Align fill 100 by 50. The leaf keeps its own size, at x = 100 - 20
    // and y = (50 - 10) / 2.
    EXPECT_EQ(align.Layout(Constraints::Tight(Size(100, 50))), Size(100, 50));
    align.SetBounds(Rect(0, 0, 100, 50));
    EXPECT_EQ(inner->lastBounds, Rect(80, 20, 20, 10));

    Spacer sp(7, 9);
    EXPECT_EQ(sp.Layout(Bounded(5, 100)), Size(5, 9));
}

// Only the diagonal cells are filled, so columns of 10 and 20 and rows of 5 and 7 add up to 30 by
// 12, with empty cells adding nothing. Bad indices are reported and leave the table as it was.
TEST(LayoutNodes, TableRefusesBadCells) {
    TableLayout t;
    t.SetSize(2, 2);
    t.SetCell(0, 0, new Leaf(10, 5));
    t.SetCell(1, 1, new Leaf(20, 7));
    ReportWatch reports;
    Leaf* stray = new Leaf(1, 1);
    t.SetCell(2, 0, stray);
    EXPECT_EQ(reports.Last(), "row < 0 || row >= rows");
    EXPECT_EQ(t.GetCell(0, -1), nullptr);
    EXPECT_EQ(reports.Last(), "col < 0 || col >= cols");
    // A refused cell stays with the caller, who has to free it.
    delete stray;
    EXPECT_EQ(t.MinIntrinsicWidth(0), 30);
    EXPECT_EQ(t.MinIntrinsicHeight(0), 12);
    EXPECT_EQ(t.Layout(Constraints::Unbounded()), Size(30, 12));
    t.SetBounds(Rect(0, 0, 30, 12));
    EXPECT_EQ(((Leaf*)t.GetCell(1, 1))->lastBounds, Rect(10, 5, 20, 7));
}
