#include <gtest/gtest.h>

#include <string>

#include "../base/ReportWatch.h"
#include "TestTreeModel.h"
#include "ToolkitTestUtil.h"
#include "toolkit/TreeViewCtrl.h"

struct TreeView : ::testing::Test {
    RecordingWnd parent;
    TreeViewCtrl tree;
    TestTreeModel* model = nullptr;
    TreeItem a, a1, a2, b;

    void SetUp() override {
        ASSERT_TRUE(parent.CreateTopLevel(Rect(30, 30, 300, 300), true));
        TreeViewCreateArgs args;
        args.parent = parent.hwnd;
        ASSERT_TRUE(tree.Create(args));
        tree.SetBounds(Rect(0, 0, 280, 260));
        model = new TestTreeModel();
        a = model->Add(model->Root(), "A");
        a1 = model->Add(a, "A1");
        a2 = model->Add(a, "A2", false);
        model->Add(a2, "A2x");
        b = model->Add(model->Root(), "B");
        tree.SetTreeModel(model);
    }
    void TearDown() override {
        tree.Clear();
        delete model;
    }
};

TEST_F(TreeView, FillsInModelOrder) {
    EXPECT_EQ(SendMessageW(tree.hwnd, TVM_GETCOUNT, 0, 0), 5);
    HTREEITEM first = (HTREEITEM)SendMessageW(tree.hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    EXPECT_EQ(tree.GetTreeItemByHandle(first), a);
    EXPECT_STREQ(tree.GetItemTextTemp(a2), "A2");
    EXPECT_TRUE(tree.IsExpanded(a));
    EXPECT_FALSE(tree.IsExpanded(a2));
    EXPECT_TRUE(tree.SelectItem(a1));
    EXPECT_EQ(tree.GetSelection(), a1);
    // below the last row there is no item
    EXPECT_EQ(tree.GetItemAt(5, 250), kTreeItemNone);
}

TEST_F(TreeView, CheckedMeansStateImageTwo) {
    // a row whose state image was never set is not checked
    EXPECT_FALSE(tree.GetCheckState(b));
    EXPECT_FALSE(tree.GetItemState(b).isChecked);
    tree.SetCheckState(b, true);
    EXPECT_TRUE(tree.GetCheckState(b));
    EXPECT_TRUE(tree.GetItemState(b).isChecked);
    tree.SetCheckState(b, false);
    EXPECT_FALSE(tree.GetCheckState(b));
}

static void CountDraws(int* n, TreeItemCustomDrawEvent* ev) {
    EXPECT_NE(ev->treeItem, kTreeItemNone);
    (*n)++;
}

TEST_F(TreeView, ItemCustomDrawIsCalled) {
    int n = 0;
    tree.onTreeItemCustomDraw = MkFnCallback(CountDraws, &n);
    InvalidateRect(tree.hwnd, nullptr, TRUE);
    UpdateWindow(tree.hwnd);
    EXPECT_GT(n, 0);
}

TEST_F(TreeView, ModelFreedWhileShown) {
    ReportWatch reports;
    delete model;
    model = nullptr;
    EXPECT_EQ(reports.Last(), "shownBy");
    // the rows pointed into the model: they are gone with it
    EXPECT_EQ(tree.treeModel, nullptr);
    EXPECT_EQ(SendMessageW(tree.hwnd, TVM_GETCOUNT, 0, 0), 0);

    // a cleared model goes quietly
    TestTreeModel* m2 = new TestTreeModel();
    m2->Add(m2->Root(), "x");
    tree.SetTreeModel(m2);
    tree.Clear();
    int before = reports.Count();
    delete m2;
    EXPECT_EQ(reports.Count(), before);
}

TEST_F(TreeView, KeypadStarExpandsTheSubtree) {
    tree.SelectItem(a);
    SendMessageW(tree.hwnd, WM_KEYDOWN, VK_MULTIPLY, 0);
    EXPECT_TRUE(tree.IsExpanded(a2));
    tree.CollapseAll();
    EXPECT_FALSE(tree.IsExpanded(a));
    tree.ExpandAll();
    EXPECT_TRUE(tree.IsExpanded(a2));
}

// holds Shift down in this thread's key state for a scope
struct ShiftDown {
    BYTE saved[256];
    bool ok = false;
    ShiftDown() {
        GetKeyboardState(saved);
        BYTE keys[256];
        memcpy(keys, saved, sizeof(keys));
        keys[VK_SHIFT] = 0x80;
        SetKeyboardState(keys);
        ok = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    }
    ~ShiftDown() {
        SetKeyboardState(saved);
    }
};

TEST(TreeViewKeys, ShiftSlashOnASingleTopRow) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.CreateTopLevel(Rect(30, 30, 300, 300), true));
    TreeViewCtrl tree;
    TreeViewCreateArgs args;
    args.parent = parent.hwnd;
    ASSERT_TRUE(tree.Create(args));
    TestTreeModel model;
    TreeItem top = model.Add(model.Root(), "Book");
    TreeItem c1 = model.Add(top, "Volume 1");
    model.Add(c1, "Chapter 1");
    TreeItem c2 = model.Add(top, "Volume 2");
    model.Add(c2, "Chapter 2");
    tree.SetTreeModel(&model);
    tree.SelectItem(c1);
    {
        ShiftDown shift;
        if (!shift.ok) {
            GTEST_SKIP() << "the key state cannot be set on this system";
        }
        SendMessageW(tree.hwnd, WM_KEYDOWN, VK_DIVIDE, 0);
    }
    // the single top row stays open; its children and their siblings close
    EXPECT_TRUE(tree.IsExpanded(top));
    EXPECT_FALSE(tree.IsExpanded(c1));
    EXPECT_FALSE(tree.IsExpanded(c2));
    // Enter toggles the selected row
    SendMessageW(tree.hwnd, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(tree.IsExpanded(c1));
    tree.Clear();
}

// The tree says whether its rows may have left the model's open and closed
// state (reading each row is slow on a long tree): selecting a row shown
// leaves them, selecting one under a closed row opens that row.
TEST_F(TreeView, ExpansionFollowsTheModelUntilARowMayHaveOpened) {
    EXPECT_TRUE(tree.expansionFollowsModel);
    EXPECT_TRUE(tree.SelectItem(b));
    EXPECT_TRUE(tree.expansionFollowsModel) << "a row shown was selected";
    TreeItem hidden = model->ChildAt(a2, 0);
    EXPECT_TRUE(tree.SelectItem(hidden));
    EXPECT_TRUE(tree.IsExpanded(a2));
    EXPECT_FALSE(tree.expansionFollowsModel) << "the selection opened a closed row";
    tree.MarkExpansionFollowsModel();
    SendMessageW(tree.hwnd, TVM_EXPAND, TVE_COLLAPSE, (LPARAM)tree.GetHandle(a));
    EXPECT_FALSE(tree.expansionFollowsModel) << "a row was closed";
    tree.SetTreeModel(model);
    EXPECT_TRUE(tree.expansionFollowsModel) << "the rows were made again from the model";
}

static void CountFilled(int* n) {
    (*n)++;
}

// A long outline goes in a slice at a time, the first at once: the window's
// messages are answered between slices, the rows end in model order with
// their subtrees, and the end is told once. Its rows go the same way, the
// tree hidden meanwhile (they point into a model that may be gone), before
// another model's rows come in or when they are cleared; clearing the rows
// stops a fill.
TEST_F(TreeView, ALongModelFillsAndEmptiesInSlices) {
    TestTreeModel big;
    constexpr int kRows = 1800;
    for (int i = 0; i < kRows; i++) {
        TreeItem ti = big.Add(big.Root(), ("row " + std::to_string(i)).c_str());
        if (i % 100 == 0) {
            big.Add(ti, "child");
        }
    }
    auto rowCount = [&] { return (int)SendMessageW(tree.hwnd, TVM_GETCOUNT, 0, 0); };
    int filled = 0;
    tree.SetTreeModelInSteps(&big, MkFnCallback(CountFilled, &filled));
    EXPECT_GT(rowCount(), 0);
    EXPECT_LT(rowCount(), kRows);
    EXPECT_TRUE(tree.IsFilling());
    EXPECT_EQ(filled, 0);
    // each slice posts the next
    PumpPending();
    EXPECT_FALSE(tree.IsFilling());
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(rowCount(), kRows + kRows / 100);
    HTREEITEM row = (HTREEITEM)SendMessageW(tree.hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    for (int i = 0; i < kRows && row; i++) {
        ASSERT_STREQ(tree.GetItemTextTemp(tree.GetTreeItemByHandle(row)), ("row " + std::to_string(i)).c_str());
        row = (HTREEITEM)SendMessageW(tree.hwnd, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)row);
    }
    EXPECT_TRUE(tree.expansionFollowsModel);
    ASSERT_TRUE(tree.SelectItem(big.ItemOf(5)));

    // another model: the long one's rows go first, out of sight, then the
    // new ones come
    tree.SetTreeModelInSteps(model, MkFnCallback(CountFilled, &filled));
    EXPECT_FALSE(IsWindowVisible(tree.hwnd));
    EXPECT_TRUE(tree.IsFilling());
    PumpPending();
    EXPECT_TRUE(IsWindowVisible(tree.hwnd));
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(rowCount(), 5);
    EXPECT_EQ(tree.GetTreeItemByHandle((HTREEITEM)SendMessageW(tree.hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0)), a);

    // cleared half way, a fill never ends, and no row stays behind
    tree.SetTreeModelInSteps(&big, MkFnCallback(CountFilled, &filled));
    tree.Clear();
    PumpPending();
    EXPECT_FALSE(tree.IsFilling());
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(IsWindowVisible(tree.hwnd));
    tree.SetTreeModel(model);
}
