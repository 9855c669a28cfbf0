// A system tree view showing a TreeModel: the model's items are copied into
// the tree once, each row remembers its item, and notifications become
// callbacks that carry model items. Keypad * and / expand and collapse
// whole subtrees.
#pragma once

#include "toolkit/WindowBase.h"
#include "toolkit/TreeModel.h"

extern const char* kindTreeView;

class TreeViewCtrl;
struct TreeFill;

struct TreeGetInfoTipEvent {
    TreeViewCtrl* w = nullptr;
    TreeItem treeItem = kTreeItemNone;
    NMTVGETINFOTIPW* info = nullptr; // the callback fills its text buffer
};

struct TreeItemCustomDrawEvent {
    TreeViewCtrl* w = nullptr;
    TreeItem treeItem = kTreeItemNone;
    NMTVCUSTOMDRAW* nm = nullptr;
    LRESULT result = 0;
};

struct TreeSelectionChangedEvent {
    TreeViewCtrl* w = nullptr;
    TreeItem prevSelectedItem = kTreeItemNone;
    TreeItem selectedItem = kTreeItemNone;
    NMTREEVIEWW* nmtv = nullptr;
    bool byKeyboard = false;
    bool byMouse = false;
};

struct TreeClickEvent {
    TreeViewCtrl* w = nullptr;
    TreeItem treeItem = kTreeItemNone; // none when the click is not on an item
    bool isDblClick = false;
    Point mouseWindow;
    LRESULT result = 0;
};

struct TreeKeyDownEvent {
    TreeViewCtrl* w = nullptr;
    NMTVKEYDOWN* nmkd = nullptr;
    u16 keyCode = 0;
    u32 flags = 0;
};

struct TreeItemState {
    bool isSelected = false;
    bool isExpanded = false;
    bool isChecked = false;
    int nChildren = 0;
};

struct TreeViewCreateArgs {
    HWND parent = nullptr;
    HFONT font = nullptr;
    DWORD exStyle = 0;
    bool fullRowSelect = false;
    bool isRtl = false;
};

// state image indexes of check marks
constexpr int kTreeStateUnchecked = 1;
constexpr int kTreeStateChecked = 2;
// the row text read back, in UTF-16 units
constexpr int kMaxTreeItemTextUnits = 1025;

class TreeViewCtrl : public WindowBase {
  public:
    bool fullRowSelect = false;
    Size idealSize;
    TreeModel* treeModel = nullptr; // not owned
    FnCallback<void(TreeGetInfoTipEvent*)> onGetInfoTip;
    FnCallback<void(TreeItemCustomDrawEvent*)> onTreeItemCustomDraw;
    FnCallback<void(TreeSelectionChangedEvent*)> onTreeSelectionChanged;
    FnCallback<void(TreeClickEvent*)> onTreeClick;
    FnCallback<void(TreeKeyDownEvent*)> onTreeKeyDown;
    TVITEMW item{}; // scratch of GetTVITEM
    // True while every row is open or closed as the model says
    // (TreeModel::IsExpanded): right after SetTreeModel, and again after
    // MarkExpansionFollowsModel. A message or user action that may open or
    // close a row clears it. Reading each row's state is a message per row,
    // and Wine looks each handle up among all rows: on an outline of
    // thousands that is tens of milliseconds.
    bool expansionFollowsModel = false;

    TreeViewCtrl();
    ~TreeViewCtrl() override;
    HWND Create(const TreeViewCreateArgs& args);
    Size GetIdealSize() override;
    void SetColors(COLORREF text, COLORREF bg) override;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;
    LRESULT OnNotifyReflect(WPARAM wparam, NMHDR* hdr) override;

    // replaces all rows with the model's items; the model must outlive
    // them (until Clear or the next SetTreeModel)
    void SetTreeModel(TreeModel* tm);
    // The same a slice of top-level rows (with their subtrees) at a time:
    // the first slice at once, each further one from a message of its own,
    // so that the window answers while thousands of rows go in (or go: the
    // rows shown before go first, the same way). onFilled runs once the
    // last row is in, unless the rows were cleared or another model set
    // first.
    void SetTreeModelInSteps(TreeModel* tm, const FnCallback<void()>& onFilled);
    // rows are still to be inserted, or rows shown before to be deleted
    bool IsFilling() const;
    // the rows go, thousands of them a slice at a time with the tree hidden
    // meanwhile (see SetTreeModelInSteps)
    void Clear();
    TreeItem GetSelection();
    bool SelectItem(TreeItem item);
    TreeItem GetItemAt(int x, int y);
    bool GetItemRect(TreeItem item, bool justText, RECT* r);
    TreeItem GetTreeItemByHandle(HTREEITEM h);
    HTREEITEM GetHandle(TreeItem item);
    TVITEMW* GetTVITEM(HTREEITEM h);
    TreeItemState GetItemState(TreeItem item);
    bool IsExpanded(TreeItem item);
    void SetCheckState(TreeItem item, bool checked);
    bool GetCheckState(TreeItem item);
    bool UpdateItem(TreeItem item);
    char* GetItemTextTemp(TreeItem item);
    void ExpandAll();
    void CollapseAll();
    // the caller made the model say again what the rows show
    void MarkExpansionFollowsModel();
    void SetToolTipsDelayTime(int type, int timeInMs);

  private:
    // what SetTreeModelInSteps has still to insert; owned
    TreeFill* fill = nullptr;
    // rows of a model let go of are still being deleted, the tree hidden
    // meanwhile (shownBeforeEmptying: it is shown again after)
    bool emptying = false;
    bool shownBeforeEmptying = false;
    // a kMsgTreeStep is on its way
    bool stepPosted = false;
    void ForgetModel();
    // the rows go and tm is the model shown, none of its rows in yet
    void TakeModel(TreeModel* tm);
    void StartDeletingRows();
    void DeleteOldRows(int maxRows);
    void PostStep();
    void Step();
};

// the item a context menu is for and where to show it (screen coordinates)
TreeItem GetTreeItemForContextMenu(TreeViewCtrl* tree, ContextMenuEvent* ev, Point* out);
