/*
 * Checks window positions and sizes against values worked out by hand. Most windows are bare
 * WS_POPUP ones, which have no frame, so their rectangles match the requested sizes exactly. Each
 * test sets up its own windows, and later steps in a test may start from where an earlier one left
 * them.
 */
#include <gtest/gtest.h>

#include "../base/ReportWatch.h"
#include "base/WindowPlacement.h"
#include "TestWindow.h"

TEST(WindowPlacement, ShiftRectIntoArea) {
    const Rect area(0, 0, 1000, 800);
    struct Case {
        Rect r;
        bool fully;
        Rect expected;
    };
    const Case cases[] = {
        {{100, 100, 200, 200}, true, {100, 100, 200, 200}},   // inside: untouched
        {{900, 700, 200, 200}, false, {900, 700, 200, 200}},  // partly outside, not fully: untouched
        {{900, 700, 200, 200}, true, {800, 600, 200, 200}},   // pulled inside
        {{-50, -50, 100, 100}, true, {0, 0, 100, 100}},
        {{1200, -500, 100, 100}, false, {900, 0, 100, 100}},  // wholly outside: to the nearest edges
        {{-10, -10, 2000, 900}, true, {0, 0, 2000, 900}},     // larger than the area: top-left
        {{10, 10, 2000, 900}, true, {0, 0, 2000, 900}},
    };
    for (const Case& c : cases) {
        // Rectangles are x, y, dx, dy. For the one pulled inside, x becomes 1000 - 200 = 800 and y
        // becomes 800 - 200 = 600. One that is too large ends at the area's origin and keeps its
        // size.
        Rect got = ShiftRectIntoArea(c.r, area, c.fully);
        EXPECT_EQ(got, c.expected) << c.r.x << "," << c.r.y << " fully=" << c.fully;
    }
}

TEST(WindowPlacement, CenterDialogOnItsParent) {
    TestWindow parent(L"STATIC", WS_POPUP, 100, 100, 400, 300);
    TestWindow dlg(L"STATIC", WS_POPUP, 0, 0, 200, 100);
    CenterDialog(dlg.hwnd, parent.hwnd);
    // The parent's centre is (100 + 400 / 2, 100 + 300 / 2) = (300, 250). Taking off half the
    // dialog, 100 and 50, gives (200, 200).
    EXPECT_EQ(WindowRect(dlg.hwnd), Rect(200, 200, 200, 100));

    // wider than its parent: starts left of the parent's left edge
    TestWindow wide(L"STATIC", WS_POPUP, 0, 0, 600, 100);
    CenterDialog(wide.hwnd, parent.hwnd);
    // 300 - 600 / 2 = 0: the result isn't held to the parent's left edge at 100.
    EXPECT_EQ(WindowRect(wide.hwnd), Rect(0, 200, 600, 100));

    HwndPositionToTheRightOf(dlg.hwnd, parent.hwnd);
    // x is the parent's right edge, 100 + 400 = 500, and y is still centred on the parent.
    EXPECT_EQ(WindowRect(dlg.hwnd), Rect(500, 200, 200, 100));

    // each half is an integer division of its own: 100 + 200 - 100, not 100 + (400 - 201) / 2
    TestWindow odd(L"STATIC", WS_POPUP, 0, 0, 201, 101);
    HwndPositionInCenterOf(odd.hwnd, parent.hwnd);
    EXPECT_EQ(WindowRect(odd.hwnd), Rect(200, 200, 201, 101));
}

TEST(WindowPlacement, ClientSizeAndCoordinates) {
    TestWindow w(L"STATIC", WS_OVERLAPPEDWINDOW, 50, 60, 400, 300);
    HwndSetClientSize(w.hwnd, 200, 150, false);
    EXPECT_EQ(ClientRect(w.hwnd), Rect(0, 0, 200, 150));
    HwndResizeClientArea(w.hwnd, 320, 240);
    EXPECT_EQ(ClientRect(w.hwnd), Rect(0, 0, 320, 240));

    TestWindow child(L"STATIC", WS_CHILD, 10, 20, 30, 40, w.hwnd);
    // A child is placed relative to its parent's client area, so the frame and caption of w don't
    // enter into these numbers.
    EXPECT_EQ(WindowRectInParent(child.hwnd), Rect(10, 20, 30, 40));
    Rect inParent = MapRectToWindow(Rect(0, 0, 5, 5), child.hwnd, w.hwnd);
    EXPECT_EQ(inParent, Rect(10, 20, 5, 5));
    Point pts[2] = {{0, 0}, {1, 2}};
    MapPointsToWindow(child.hwnd, w.hwnd, pts, 2);
    // The child's origin is added to each point: (10 + 1, 20 + 2).
    EXPECT_EQ(pts[1], Point(11, 22));

    // past 64 points: reported, and only the first 64 are mapped
    Point many[70] = {};
    ReportWatch reports;
    MapPointsToWindow(child.hwnd, w.hwnd, many, 70);
    EXPECT_EQ(reports.Last(), "nPoints > 64");
    // Indexes 63 and 64 lie on either side of the bound: the last mapped point has moved by the
    // child's origin, the next is untouched.
    EXPECT_EQ(many[63], Point(10, 20));
    EXPECT_EQ(many[64], Point(0, 0));
}

TEST(WindowPlacement, SplitRect) {
    RECT parts[3];
    // The two numbers are the sizes of the first and middle columns: the first ends at 20, the
    // middle at 20 + 30 = 50. The last column starts one past that, at 51, and takes the rest up
    // to 100.
    RECT mid = SplitRectIntoColumns(parts, RECT{0, 0, 100, 10}, 20, 30);
    EXPECT_EQ(parts[0].right, 20);
    EXPECT_EQ(mid.left, 20);
    EXPECT_EQ(mid.right, 50);
    EXPECT_EQ(parts[2].left, 51);
    EXPECT_EQ(parts[2].right, 100);
    // Rows follow the same pattern: 5 + 5 = 10 ends the middle row and the last starts at 11.
    mid = SplitRectIntoRows(parts, RECT{0, 0, 10, 100}, 5, 5);
    EXPECT_EQ(mid.top, 5);
    EXPECT_EQ(mid.bottom, 10);
    EXPECT_EQ(parts[2].top, 11);
}
