/*
 * Places children one after another along a main axis, vertical for VBox and horizontal for HBox,
 * in two passes. Layout gives each shown child its constraints, hands spare length to children
 * with a flex value, and stores the child sizes, totalSize and totalFlex. SetBounds turns these
 * stored numbers into rectangles, so Layout has to run first, and again after a child, its flex or
 * its visibility has changed. The intrinsic methods estimate sizes without placing anything;
 * Layout falls back on them where an axis is unbounded.
 */
#include "toolkit/BoxLayout.h"

const char* kindVBox = "vbox";
const char* kindHBox = "hbox";

// The algorithm is written for a vertical box; these views swap the axes of
// sizes, rectangles and constraints for a horizontal one.
namespace {
// With a width of 10 and a height of 30, a vertical box sees main 30 and cross 10, a horizontal
// one the reverse. MainRef and CrossRef return references into the caller's Size, so assigning to
// them changes one axis of a constraint in place.
struct Axes {
    bool vertical;

    int Main(Size s) const {
        return vertical ? s.dy : s.dx;
    }
    int Cross(Size s) const {
        return vertical ? s.dx : s.dy;
    }
    Size Make(int main, int cross) const {
        return vertical ? Size(cross, main) : Size(main, cross);
    }
    int& MainRef(Size& s) const {
        return vertical ? s.dy : s.dx;
    }
    int& CrossRef(Size& s) const {
        return vertical ? s.dx : s.dy;
    }
    Constraints TightenMain(const Constraints& c, int v) const {
        return vertical ? c.TightenHeight(v) : c.TightenWidth(v);
    }
    Constraints TightenCross(const Constraints& c, int v) const {
        return vertical ? c.TightenWidth(v) : c.TightenHeight(v);
    }
    // arg is the child's extent on the other axis: a height is asked for at a given width and a
    // width at a given height.
    int ChildMainIntrinsic(ILayout* l, int arg) const {
        return vertical ? l->MinIntrinsicHeight(arg) : l->MinIntrinsicWidth(arg);
    }
    int ChildCrossIntrinsic(ILayout* l, int arg) const {
        return vertical ? l->MinIntrinsicWidth(arg) : l->MinIntrinsicHeight(arg);
    }
};
} // namespace

BoxLayout::BoxLayout(const char* kind, bool isVertical) : LayoutBase(kind), isVertical(isVertical) {
}

// The box owns its children: a layout passed to AddChild must be allocated with new and belong to
// one box only, or it would be deleted twice.
BoxLayout::~BoxLayout() {
    for (BoxElement& e : children) {
        delete e.layout;
    }
}

VBox::VBox() : BoxLayout(kindVBox, true) {
    alignMain = MainStart;
    alignCross = CrossStart;
}

HBox::HBox() : BoxLayout(kindHBox, false) {
    alignMain = MainStart;
    alignCross = CrossStretch;
}

// flex is the child's weight when spare main-axis length is shared out; with 0 it keeps its
// natural length.
BoxElement* BoxLayout::AddChild(ILayout* child, int flex) {
    BoxElement e{child, Size(), flex};
    children.Append(e);
    // the append found no room
    if (ReportIfCond(children.IsEmpty(), "idx >= len", true)) {
        return nullptr;
    }
    return children.Last();
}

int BoxLayout::ChildCount() const {
    return children.Isize();
}

int BoxLayout::VisibleCount() {
    int n = 0;
    for (BoxElement& e : children) {
        if (!IsCollapsed(e.layout)) {
            n++;
        }
    }
    return n;
}

// the largest main-axis intrinsic size of the children that are shown
int BoxLayout::LargestMainIntrinsic(int crossArg) {
    Axes ax{isVertical};
    int largest = 0;
    for (BoxElement& e : children) {
        if (!IsCollapsed(e.layout)) {
            largest = std::max(largest, ax.ChildMainIntrinsic(e.layout, crossArg));
        }
    }
    return largest;
}

int BoxLayout::MainIntrinsic(int arg) {
    if (children.IsEmpty()) {
        return 0;
    }
    Axes ax{isVertical};
    if (alignMain == MainHomogeneous) {
        return MulSaturated(ChildCount(), LargestMainIntrinsic(arg));
    }
    int sum = 0;
    for (BoxElement& e : children) {
        if (!IsCollapsed(e.layout)) {
            sum = AddSaturated(sum, ax.ChildMainIntrinsic(e.layout, arg));
        }
    }
    return sum;
}

int BoxLayout::CrossIntrinsic(int arg) {
    if (children.IsEmpty()) {
        return 0;
    }
    Axes ax{isVertical};
    // A homogeneous box splits a finite arg evenly: with three children and arg 90, each is asked
    // about 30. Otherwise the length each child will get is not known here, so the question is put
    // with kInfinite.
    int childArg = kInfinite;
    if (alignMain == MainHomogeneous && arg != kInfinite) {
        childArg = arg / ChildCount();
    }
    int largest = 0;
    for (BoxElement& e : children) {
        largest = std::max(largest, ax.ChildCrossIntrinsic(e.layout, childArg));
    }
    return largest;
}

int BoxLayout::MinIntrinsicHeight(int width) {
    return isVertical ? MainIntrinsic(width) : CrossIntrinsic(width);
}

int BoxLayout::MinIntrinsicWidth(int height) {
    return isVertical ? CrossIntrinsic(height) : MainIntrinsic(height);
}

Size BoxLayout::Layout(Constraints bc) {
    Axes ax{isVertical};
    if (children.IsEmpty()) {
        totalSize = 0;
        return bc.Constrain(Size(0, 0));
    }
    int nVisible = VisibleCount();
    totalFlex = 0;
    // A homogeneous box ignores flex: totalFlex stays 0, which also skips the flex pass below.
    if (alignMain != MainHomogeneous) {
        for (BoxElement& e : children) {
            if (!IsCollapsed(e.layout)) {
                totalFlex = AddSaturated(totalFlex, e.flex);
            }
        }
    }
    LayoutLogf(isVertical ? "VBox::Layout() %d children, %d totalFlex " : "HBox::Layout() %d children, %d totalFlex ",
               ChildCount(), totalFlex);
    LayoutLogConstraints(bc, "\n");

    Constraints cc = bc;
    int maxMain = ax.Main(bc.max);
    if (alignMain == MainHomogeneous) {
        int share = 0;
        if (nVisible > 0) {
            if (maxMain == kInfinite) {
                // unbounded: every child gets the largest natural size
                share = LargestMainIntrinsic(ax.Cross(bc.max));
            } else {
                share = (int)((i64)maxMain / nVisible);
            }
        }
        cc = ax.TightenMain(cc, share);
    } else {
        // The main axis is opened up so that children report their natural length; only then is it
        // known how much is left to share.
        ax.MainRef(cc.min) = 0;
        ax.MainRef(cc.max) = kInfinite;
    }

    if (alignCross == CrossStretch) {
        int maxCross = ax.Cross(bc.max);
        if (maxCross != kInfinite) {
            cc = ax.TightenCross(cc, maxCross);
        } else {
            // There is no finite size to stretch to, so the largest intrinsic cross size becomes
            // the minimum for each child while the maximum stays open.
            int w = isVertical ? MinIntrinsicWidth(kInfinite) : MinIntrinsicHeight(kInfinite);
            cc = ax.TightenCross(cc, w);
            ax.CrossRef(cc.max) = kInfinite;
        }
    } else {
        ax.CrossRef(cc.min) = 0;
    }

    int sum = 0;
    int maxCrossSeen = 0;
    for (BoxElement& e : children) {
        if (IsCollapsed(e.layout)) {
            continue;
        }
        Size s = e.layout->Layout(cc);
        e.size = s;
        sum = AddSaturated(sum, ax.Main(s));
        maxCrossSeen = std::max(maxCrossSeen, ax.Cross(s));
    }
    totalSize = sum;

    if (totalFlex > 0) {
        int extra = 0;
        // Spare length is measured against a finite maximum or, failing that, against the minimum
        // the box has to fill. When nothing is left over, the children keep their natural lengths;
        // they are not shrunk.
        if (maxMain != kInfinite && maxMain > sum) {
            extra = maxMain - sum;
        } else if (ax.Main(bc.min) > sum) {
            extra = ax.Main(bc.min) - sum;
        }
        if (extra > 0) {
            for (BoxElement& e : children) {
                if (IsCollapsed(e.layout) || e.flex <= 0) {
                    continue;
                }
                int cur = ax.Main(e.size);
                // The product is formed in 64 bits so that it cannot overflow, and the division
                // rounds down: 100 spare units over flex values 1, 1 and 1 add 33 to each child
                // and leave 1 unused.
                int share = (int)((i64)e.flex * (i64)extra / (i64)totalFlex);
                Constraints fc = ax.TightenMain(cc, AddSaturated(cur, share));
                e.size = e.layout->Layout(fc);
                // Adds what the child really grew by, as it may return a different size than it
                // was offered.
                totalSize = AddSaturated(totalSize, ax.Main(e.size) - cur);
            }
        }
    }

    int cross = maxCrossSeen;
    if (alignCross == CrossStretch) {
        cross = ax.Cross(cc.min);
    }
    // the size reported covers the children as placed, flex included
    return bc.Constrain(ax.Make(totalSize, cross));
}

// the child's span on the cross axis from the box's span [lo, hi)
static void CrossSpan(u8 align, int lo, int hi, int w, int* a, int* b) {
    switch (align) {
        case CrossStart:
            *a = lo;
            *b = lo + w;
            break;
        // Both ends round the same way, so a child that fits keeps its exact size: 5 units in a
        // span from 0 to 10 are placed from 2 to 7.
        case CrossCenter:
            *a = lo + (hi - lo - w) / 2;
            *b = lo + (hi - lo + w) / 2;
            break;
        case CrossEnd:
            *a = hi - w;
            *b = hi;
            break;
        default: // CrossStretch
            *a = lo;
            *b = hi;
            break;
    }
}

void BoxLayout::SetBounds(Rect r) {
    lastBounds = r;
    if (children.IsEmpty()) {
        return;
    }
    if (isVertical) {
        LayoutLogf("VBox:SetBounds() %d,%d - %d, %d %d children\n", r.x, r.y, r.dx, r.dy, ChildCount());
    } else {
        LayoutLogf("HBox:SetBounds() %d,%d - %d, %d\n", r.x, r.y, r.dx, r.dy);
    }
    Axes ax{isVertical};
    int mainStart = isVertical ? r.y : r.x;
    int mainLen = isVertical ? r.dy : r.dx;
    int crossLo = isVertical ? r.x : r.y;
    int crossHi = crossLo + (isVertical ? r.dx : r.dy);
    int n = ChildCount();

    auto place = [&](BoxElement& e, int m0, int m1) {
        int c0, c1;
        CrossSpan(alignCross, crossLo, crossHi, ax.Cross(e.size), &c0, &c1);
        Rect cr = isVertical ? Rect(c0, m0, c1 - c0, m1 - m0) : Rect(m0, c0, m1 - m0, c1 - c0);
        e.layout->SetBounds(cr);
    };

    if (alignMain == MainHomogeneous) {
        for (int i = 0; i < n; i++) {
            // Each edge is computed from the whole length instead of adding up a rounded share, so
            // neighbours touch and the last one reaches the end: 100 units over three children
            // give edges at 33, 66 and 100.
            int m0 = mainStart + (int)((i64)mainLen * i / n);
            int m1 = mainStart + (int)((i64)mainLen * (i + 1) / n);
            place(children[i], m0, m1);
        }
        return;
    }

    int pos = mainStart;
    int gap = 0;
    // With flex in play Layout has already handed the spare length to the children, so the main
    // alignment matters only without it.
    if (totalFlex == 0) {
        int freeSpace = mainLen - totalSize;
        switch (alignMain) {
            case MainCenter:
                pos += freeSpace / 2;
                break;
            case MainEnd:
                pos = mainStart + mainLen - totalSize;
                break;
            case MainSpaceEvenly:
                // With a length of 100 and two shown children that take 70 together, the remaining
                // 30 become three gaps of 10: before, between and after them.
                gap = (int)((i64)freeSpace / (n + 1));
                pos += gap;
                break;
            case MainSpaceBetween:
                // A single child has no neighbour to be spaced from, and n - 1 would make the
                // division below fail, so it is centred instead.
                if (n < 2) {
                    pos += freeSpace / 2;
                } else {
                    gap = (int)((i64)freeSpace / (n - 1));
                }
                break;
            default:
                break;
        }
    }
    for (BoxElement& e : children) {
        if (IsCollapsed(e.layout)) {
            continue;
        }
        int len = ax.Main(e.size);
        place(e, pos, pos + len);
        pos += len + gap;
    }
}
