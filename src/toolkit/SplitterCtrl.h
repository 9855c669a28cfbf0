// The bar between two panes that the user drags to resize them. The splitter
// moves nothing itself: it tells its owner where the drag is (onDrag), lets
// the owner refuse a position, and in line mode shows an inverted dotted
// line while dragging.
#pragma once

#include "toolkit/WindowBase.h"

extern const char* kindSplitter;

enum class SplitterType : int {
    Horiz = 0, // a horizontal bar dragged up and down
    Vert = 1,  // a vertical bar dragged left and right
};

class SplitterCtrl;

struct SplitterMoveEvent {
    SplitterCtrl* w = nullptr;
    bool finishedDragging = false;
    // the callback clears it to refuse the current position
    bool resizeAllowed = true;
};

struct SplitterCreateArgs {
    HWND parent = nullptr; // required
    SplitterType type = SplitterType::Horiz;
    bool isLive = true;
    COLORREF backgroundColor = kColorUnset; // unset: COLOR_BTNFACE
};

// the width of the drag line in line mode
constexpr int kSplitterLineDx = 4;

class SplitterCtrl : public WindowBase {
  public:
    SplitterType type = SplitterType::Horiz;
    bool isLive = true;
    FnCallback<void(SplitterMoveEvent*)> onDrag;
    HBITMAP bmp = nullptr;  // the 8 x 8 pattern, owned
    HBRUSH brush = nullptr; // owned
    Point prevPos;          // where the last line was drawn (parent's client coordinates)
    bool parentClipChildren = false;
    bool isDragging = false;

    SplitterCtrl();
    ~SplitterCtrl() override;
    HWND Create(const SplitterCreateArgs& args);
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;

  private:
    void StartDrag();
    // erases the line, gives the parent its clipping back, reports the end
    void EndDrag();
    void OnMouseMoveMsg();
};

// inverts the drag line at *prev (erase) and at the cursor (draw), then
// remembers the cursor position in *prev
void DrawXorBar(HWND hwnd, HBRUSH brush, bool isVertical, bool erase, bool draw, Point* prev);
