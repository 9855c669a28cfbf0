// The small layout nodes: padding around a child, alignment of a child in
// its space, a fixed-size spacer and a grid of cells.
#pragma once

#include "toolkit/Layout.h"

extern const char* kindPadding;
extern const char* kindAlign;
extern const char* kindSpacer;
extern const char* kindTable;

class Padding : public LayoutBase {
  public:
    ILayout* child = nullptr; // owned
    Insets insets;
    Size childSize;

    Padding(ILayout* child, const Insets& insets);
    ~Padding() override;
    int MinIntrinsicHeight(int width) override;
    int MinIntrinsicWidth(int height) override;
    Size Layout(Constraints bc) override;
    void SetBounds(Rect bounds) override;
};

bool IsPaddingKind(const char* kind);
bool IsPadding(ILayout* layout);

// alignment values: kAlignStart puts the child at the start, kAlignEnd at
// the end, values between interpolate
constexpr i64 kAlignStart = -32768;
constexpr i64 kAlignCenter = 0;
constexpr i64 kAlignEnd = 32767;

class Align : public LayoutBase {
  public:
    i64 hAlign = kAlignStart;
    i64 vAlign = kAlignStart;
    // > 0: the node is that many times the child's size on the axis
    float widthFactor = 0;
    float heightFactor = 0;
    ILayout* child = nullptr; // owned
    Size childSize;

    explicit Align(ILayout* child);
    ~Align() override;
    int MinIntrinsicHeight(int width) override;
    int MinIntrinsicWidth(int height) override;
    Size Layout(Constraints bc) override;
    void SetBounds(Rect bounds) override;
};

class Spacer : public LayoutBase {
  public:
    int dx = 0;
    int dy = 0;

    Spacer(int dx, int dy);
    int MinIntrinsicHeight(int width) override;
    int MinIntrinsicWidth(int height) override;
    Size Layout(Constraints bc) override;
    // a spacer has nothing to place
    void SetBounds(Rect bounds) override;
};

// rows x cols cells; each column is as wide as its widest cell and each row
// as high as its tallest
class TableLayout : public LayoutBase {
  public:
    int cols = 0;
    int rows = 0;
    ILayout** cells = nullptr; // row by row, each owned or null
    int* colWidths = nullptr;
    int* rowHeights = nullptr;

    TableLayout();
    ~TableLayout() override;
    void SetSize(int rows, int cols);
    // deletes the layout that was in the cell
    void SetCell(int row, int col, ILayout* layout);
    ILayout* GetCell(int row, int col);
    int MinIntrinsicHeight(int width) override;
    int MinIntrinsicWidth(int height) override;
    Size Layout(Constraints bc) override;
    void SetBounds(Rect bounds) override;

  private:
    bool IsValidCell(int row, int col);
};
