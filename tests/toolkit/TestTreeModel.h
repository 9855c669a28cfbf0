// A small tree model for the tree view tests: items are nodes of a vector.
#pragma once

#include <string>
#include <vector>

#include "toolkit/TreeModel.h"

// Keeps a test tree in one flat vector and answers the TreeModel queries from it. An item is a
// node's index plus 1, and N undoes that shift for the other methods. Add only appends, so items
// stay valid as the tree grows, but a reference from N or a pointer from Text may dangle after the
// next Add.
struct TestTreeModel : TreeModel {
    struct Node {
        std::string text;
        int parent = -1;
        std::vector<int> children;
        bool expanded = false;
        HTREEITEM handle = nullptr;
    };
    std::vector<Node> nodes; // node 0 is the root

    TestTreeModel() {
        nodes.resize(1);
    }
    // items are node indexes + 1: 0 is "none"
    static TreeItem ItemOf(int idx) {
        return (TreeItem)(idx + 1);
    }
    Node& N(TreeItem ti) {
        // There is no bounds check: item 0 would wrap around to a huge index, so callers must pass
        // a real item.
        return nodes[(size_t)ti - 1];
    }
    TreeItem Add(TreeItem parent, const char* text, bool expanded = true) {
        int idx = (int)nodes.size();
        Node n;
        n.text = text;
        n.parent = (int)parent - 1;
        n.expanded = expanded;
        nodes.push_back(n);
        // Index again after push_back, since a reference to the parent taken earlier could be left
        // dangling by reallocation.
        nodes[(size_t)parent - 1].children.push_back(idx);
        return ItemOf(idx);
    }

    TreeItem Root() override {
        return ItemOf(0);
    }
    const char* Text(TreeItem ti) override {
        return N(ti).text.c_str();
    }
    TreeItem Parent(TreeItem ti) override {
        int p = N(ti).parent;
        return p < 0 ? kTreeItemNone : ItemOf(p);
    }
    int ChildCount(TreeItem ti) override {
        return (int)N(ti).children.size();
    }
    TreeItem ChildAt(TreeItem ti, int i) override {
        return ItemOf(N(ti).children[(size_t)i]);
    }
    bool IsExpanded(TreeItem ti) override {
        return N(ti).expanded;
    }
    bool IsChecked(TreeItem) override {
        return false;
    }
    void SetHandle(TreeItem ti, HTREEITEM h) override {
        N(ti).handle = h;
    }
    HTREEITEM GetHandle(TreeItem ti) override {
        return N(ti).handle;
    }
};
