// The interface through which the tree view reads hierarchical data it does
// not own (the document outline, the favorites), and a depth-first walk
// over any such model.
#pragma once

#include "base/BaseUtil.h"
#include "base/FnCallback.h"

#include <commctrl.h>

// identifies one item of a TreeModel; null means none
using TreeItem = uintptr_t;
constexpr TreeItem kTreeItemNone = 0;

class TreeModel {
  public:
    // The tree view showing the model sets these and clears them when it
    // lets go of the model; a model freed while still shown is a fault of
    // its owner, and the view is told to drop its rows (they point into the
    // model).
    void* shownBy = nullptr;
    void (*forgetModel)(void* view) = nullptr;

    virtual ~TreeModel() {
        if (ReportIf(shownBy) && forgetModel) {
            forgetModel(shownBy);
        }
    }
    // the root is not shown; its children are the top-level rows
    virtual TreeItem Root() = 0;
    // UTF-8, owned by the model
    virtual const char* Text(TreeItem) = 0;
    virtual TreeItem Parent(TreeItem) = 0;
    virtual int ChildCount(TreeItem) = 0;
    virtual TreeItem ChildAt(TreeItem, int index) = 0;
    virtual bool IsExpanded(TreeItem) = 0;
    virtual bool IsChecked(TreeItem) = 0;
    virtual void SetHandle(TreeItem, HTREEITEM) = 0;
    virtual HTREEITEM GetHandle(TreeItem) = 0;
};

struct TreeItemVisitEvent {
    TreeModel* model = nullptr;
    TreeItem item = kTreeItemNone;
    // the visitor sets it to end the walk
    bool stopTraversal = false;
};

using TreeItemVisitor = FnCallback<void(TreeItemVisitEvent*)>;

// Depth-first from item; false when the visitor stopped the walk. Null
// items (a model's gaps) are skipped. Recursion depth is the tree's depth,
// which the models bound when they build their trees.
inline bool VisitTreeModelItem(TreeModel* model, TreeItem item, const TreeItemVisitor& visitor) {
    if (item == kTreeItemNone) {
        return true;
    }
    TreeItemVisitEvent ev;
    ev.model = model;
    ev.item = item;
    visitor.Call(&ev);
    if (ev.stopTraversal) {
        return false;
    }
    int n = model->ChildCount(item);
    for (int i = 0; i < n; i++) {
        if (!VisitTreeModelItem(model, model->ChildAt(item, i), visitor)) {
            return false;
        }
    }
    return true;
}

inline bool VisitTreeModelItems(TreeModel* model, const TreeItemVisitor& visitor) {
    return VisitTreeModelItem(model, model->Root(), visitor);
}
