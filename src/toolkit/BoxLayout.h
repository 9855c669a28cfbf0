// Boxes that stack their children vertically (VBox) or horizontally (HBox)
// and share free space among them by flex factors.
#pragma once

#include "base/SmallArray.h"
#include "toolkit/Layout.h"

enum MainAxisAlign : u8 {
    MainStart = 0,
    MainCenter = 1,
    MainEnd = 2,
    MainSpaceEvenly = 3,
    MainSpaceBetween = 4,
    MainHomogeneous = 5, // every child gets the same share of the main axis
};

enum CrossAxisAlign : u8 {
    CrossStretch = 0,
    CrossStart = 1,
    CrossCenter = 2,
    CrossEnd = 3,
};

struct BoxElement {
    ILayout* layout; // owned by the box
    Size size;       // the result of the child's last Layout
    int flex;        // 0 = fixed size
};

extern const char* kindVBox;
extern const char* kindHBox;

// VBox and HBox are one algorithm with the axes exchanged
class BoxLayout : public LayoutBase {
  public:
    SmallArray<BoxElement> children;
    u8 alignMain = MainStart;
    u8 alignCross = CrossStretch;
    int totalSize = 0; // main-axis extent of the children after the last Layout
    int totalFlex = 0;

    ~BoxLayout() override;
    int MinIntrinsicHeight(int width) override;
    int MinIntrinsicWidth(int height) override;
    Size Layout(Constraints bc) override;
    void SetBounds(Rect bounds) override;

    BoxElement* AddChild(ILayout* child, int flex = 0);
    int ChildCount() const;

  protected:
    BoxLayout(const char* kind, bool isVertical);

  private:
    bool isVertical;
    int MainIntrinsic(int arg);
    int CrossIntrinsic(int arg);
    int VisibleCount();
    int LargestMainIntrinsic(int crossArg);
};

class VBox : public BoxLayout {
  public:
    // top to bottom, children at their own width
    VBox();
};

class HBox : public BoxLayout {
  public:
    // left to right, children stretched to the box's height
    HBox();
};
