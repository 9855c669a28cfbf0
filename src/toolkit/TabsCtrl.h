// TabsCtrl: the owner-drawn tab strip. A system tab control whose items only
// carry the count and the selection; the strip lays out, paints (GDI+),
// hit-tests and drags the tabs from its own TabInfo records. Tabs have close
// boxes, are reordered or dragged out by the mouse and show tooltips.
// UI thread only.
#pragma once

#include "base/SmallArray.h"
#include "toolkit/WindowBase.h"

extern const char* kindTabs;

// one tab; the strip owns it from InsertTab on
struct TabInfo {
    char* text = nullptr;    // owned
    char* tooltip = nullptr; // owned, may be null
    bool isPinned = false;   // never dragged; nothing lands on its left half
    bool canClose = false;   // shows a close box
    void* userData = nullptr;
    Rect rect;      // set by LayoutTabs
    Rect rectClose; // set by LayoutTabs

    TabInfo() = default;
    ~TabInfo();
    TabInfo(const TabInfo&) = delete;
    TabInfo& operator=(const TabInfo&) = delete;
};

class TabsCtrl;
namespace Gdiplus {
class Font;
}

struct TabClosedEvent {
    TabsCtrl* tabs = nullptr;
    int tabIdx = -1;
};

struct TabsSelectionChangingEvent {
    TabsCtrl* tabs = nullptr;
    bool preventChange = false; // the handler sets it to keep the current tab
};

struct TabsSelectionChangedEvent {
    TabsCtrl* tabs = nullptr;
};

struct TabDraggedOutEvent {
    TabsCtrl* tabs = nullptr;
    int tabIdx = -1;
    Point screenPos;
};

struct TabDraggedEvent {
    TabsCtrl* tabs = nullptr;
    int tabIdxFrom = -1;
    int tabIdxTo = -1;
};

using TabClosedHandler = FnCallback<void(TabClosedEvent*)>;
using TabsSelectionChangingHandler = FnCallback<void(TabsSelectionChangingEvent*)>;
using TabsSelectionChangedHandler = FnCallback<void(TabsSelectionChangedEvent*)>;
using TabDraggedOutHandler = FnCallback<void(TabDraggedOutEvent*)>;
using TabDraggedHandler = FnCallback<void(TabDraggedEvent*)>;

// the widest tab by default, in pixels
constexpr int kTabDefaultDx = 300;

struct TabsCreateArgs {
    HWND parent = nullptr;
    HFONT font = nullptr;
    bool withToolTips = false;
    int tabDefaultDx = kTabDefaultDx;
    bool isRtl = false;
    bool visible = true;
};

struct TabMouseState {
    int tabIdx = -1;
    bool overClose = false;   // on the tab's (enlarged) close box
    bool inRightHalf = false; // in the right half of the tab
    TabInfo* tabInfo = nullptr;
};

class TabsCtrl : public WindowBase {
  public:
    bool withToolTips = false;
    bool inTitleBar = false; // the strip sits in the frame's own caption
    bool isDragging = false;
    int tabDefaultDx = kTabDefaultDx;
    SmallArray<TabInfo*> tabs; // display order; index i is native item i
    int tabUnderMouse = -1;
    int tabHighlightedClose = -1;
    int tabBeingClosed = -1;
    Point lastMousePos{-1, -1};
    Point grabOffset;
    int tabHighlighted = -1; // painted as selected while valid

    TabClosedHandler onTabClosed;
    TabsSelectionChangingHandler onSelectionChanging;
    TabsSelectionChangedHandler onSelectionChanged;
    TabDraggedOutHandler onTabDraggedOut;
    TabDraggedHandler onTabDragged;

    COLORREF dragBgColor = 0;
    COLORREF dragTextColor = 0;
    Size tabSize{-1, -1};

    TabsCtrl();
    // frees the array but not the records: call RemoveAllTabs first
    ~TabsCtrl() override;

    HWND Create(const TabsCreateArgs& args);
    Size GetIdealSize() override;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;
    LRESULT OnNotifyReflect(WPARAM wparam, NMHDR* hdr) override;

    // the index the tab got, or the negative result of a failed insertion
    // (the caller then keeps the record)
    int InsertTab(int idx, TabInfo* tab);
    // Puts these records (the strip owns them from here) in place of all
    // tabs and selects one: laid out once, not once per tab as a series
    // of InsertTab would. A record that cannot be inserted is freed.
    void SetAllTabs(const SmallArray<TabInfo*>& records, int selected);
    // the removed tab's userData
    void* RemoveTab(int idx);
    void RemoveAllTabs();
    // nothing when both are unchanged; the tooltips follow a new tooltip,
    // a new text is only painted
    void SetTextAndTooltip(int idx, const char* text, const char* tooltip);
    void MoveTab(int tabIdxFrom, int tabIdxTo);
    void SwapTabs(int a, int b);
    int TabsCount();
    int GetSelected();
    // sends no notification and calls no callback
    void SetSelected(int idx);
    void SetHighlighted(int idx);
    bool IsValidIdx(int idx);
    TabInfo* GetTab(int idx);
    HWND GetToolTipsHwnd();
    // client coordinates
    TabMouseState TabFromMousePosition(const Point& p);
    void LayoutTabs();
    void UpdateAfterChange();
    void Paint(HDC hdc, const RECT& rc);
    // the drag image of a tab, null when it cannot be made
    HBITMAP RenderForDragging(int idx);
    void ScheduleRepaint();

  private:
    // the GDI+ font of the titles, made from the strip's font at its first
    // paint and kept: making one looks the family up among all installed
    // fonts. Owned; made again when the strip's font changes.
    Gdiplus::Font* titleFont = nullptr;
    HFONT titleFontOf = nullptr;

    Gdiplus::Font* TitleFont(HDC hdc);
    // the native item and its record, without layout; as InsertTab
    int InsertItem(int idx, TabInfo* tab);
    void DeleteAllItems();
    bool IsRtl();
    void EndDrag();
    LRESULT OnMouseMsg(UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT OnLButtonUp(const Point& mousePos, const TabMouseState& tabState);
    void StartDrag(const Point& mousePos);
    void PaintNow();
};
