// A small window composed of boxes, controls, a tree, a splitter and a
// label with close button, laid out and checked on screen.
#include <gtest/gtest.h>

#include "TestTreeModel.h"
#include "ToolkitTestUtil.h"
#include "base/File.h"
#include "base/GdiBitmap.h"
#include "base/WindowPlacement.h"
#include "toolkit/BoxLayout.h"
#include "toolkit/ButtonCtrl.h"
#include "toolkit/CheckboxCtrl.h"
#include "toolkit/DropDownCtrl.h"
#include "toolkit/EditCtrl.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "toolkit/LayoutNodes.h"
#include "toolkit/ListBoxCtrl.h"
#include "toolkit/ProgressCtrl.h"
#include "toolkit/SplitterCtrl.h"
#include "toolkit/TrackbarCtrl.h"
#include "toolkit/TreeViewCtrl.h"

// a splitter bar takes a fixed width in a box
struct BarSplitter : SplitterCtrl {
    Size GetIdealSize() override {
        // The height of 0 sets no claim of its own: the bar ends up 6 wide and as tall as the row,
        // which the test checks.
        return Size(6, 0);
    }
};

// The control pointers are plain pointers that stay null until Build() has run. The tree is given
// the address of model, and members are destroyed in reverse order, so model goes before frame
// does.
struct Demo {
    RecordingWnd frame;
    TestTreeModel model;
    LabelWithCloseWnd* label = nullptr;
    TreeViewCtrl* tree = nullptr;
    BarSplitter* splitter = nullptr;
    ButtonCtrl* button = nullptr;

    // Creates each control as a child of the frame, nests the controls in boxes, then lays out and
    // paints once. It returns false only when the frame window cannot be created, and the pointers
    // are then still null.
    bool Build() {
        if (!frame.CreateTopLevel(Rect(60, 60, 480, 320), true)) {
            return false;
        }
        HWND h = frame.hwnd;
        label = new LabelWithCloseWnd();
        LabelWithCloseCreateArgs largs;
        largs.parent = h;
        largs.cmd = 77;
        label->Create(largs);
        label->SetLabel("Table of contents");
        label->SetPaddingXY(4, 2);

        tree = new TreeViewCtrl();
        TreeViewCreateArgs targs;
        targs.parent = h;
        tree->Create(targs);
        // The 140 becomes the width of the left column; the height is stretched to fill the row.
        tree->idealSize = Size(140, 120);
        TreeItem ch = model.Add(model.Root(), "Chapter 1");
        model.Add(ch, "Section 1.1");
        model.Add(ch, "Section 1.2");
        model.Add(model.Root(), "Chapter 2");
        tree->SetTreeModel(&model);

        splitter = new BarSplitter();
        SplitterCreateArgs sargs;
        sargs.parent = h;
        sargs.type = SplitterType::Vert;
        splitter->Create(sargs);

        VBox* controls = new VBox();
        controls->alignCross = CrossStretch;
        button = new ButtonCtrl();
        ButtonCreateArgs bargs;
        bargs.parent = h;
        bargs.text = "Find next";
        button->Create(bargs);
        // The column stretches its children across, so the wrapper takes that width in place of
        // the button.
        controls->AddChild(new Align(button));
        CheckboxCtrl* check = new CheckboxCtrl();
        CheckboxCreateArgs cargs;
        cargs.parent = h;
        cargs.text = "Match case";
        check->Create(cargs);
        controls->AddChild(check);
        EditCtrl* edit = new EditCtrl();
        EditCreateArgs eargs;
        eargs.parent = h;
        eargs.withBorder = true;
        eargs.text = "search text";
        edit->Create(eargs);
        controls->AddChild(edit);
        DropDownCtrl* dd = new DropDownCtrl();
        DropDownCreateArgs dargs;
        dargs.parent = h;
        dd->Create(dargs);
        // Each \0 ends an item, and the literal's own terminator adds the second zero that ends
        // the list, giving two items.
        dd->SetItemsSeqStrings("Fit page\0Fit width\0");
        dd->SetCurrentSelection(0);
        controls->AddChild(dd);
        ListBoxCtrl* lb = new ListBoxCtrl();
        ListBoxCreateArgs lbargs;
        lbargs.parent = h;
        lb->Create(lbargs);
        ListBoxModelStrings* lm = new ListBoxModelStrings();
        lm->strings.Append("recent.pdf");
        lm->strings.Append("manual.pdf");
        lb->SetModel(lm);
        controls->AddChild(lb, 1);
        TrackbarCtrl* tb = new TrackbarCtrl();
        TrackbarCreateArgs tbargs;
        tbargs.parent = h;
        tbargs.rangeMax = 10;
        tb->Create(tbargs);
        controls->AddChild(tb);
        ProgressCtrl* pr = new ProgressCtrl();
        ProgressCreateArgs pargs;
        pargs.parent = h;
        pargs.initialMax = 10;
        pr->Create(pargs);
        pr->idealDy = 12;
        pr->SetCurrent(6);
        controls->AddChild(pr);

        HBox* body = new HBox();
        body->AddChild(tree);
        body->AddChild(splitter);
        // The padding puts the button at x = 140 + 6 + 4 = 150 and 4 below the label.
        body->AddChild(new Padding(controls, Insets{4, 4, 4, 4}), 1);

        VBox* root = new VBox();
        root->alignCross = CrossStretch;
        root->AddChild(label);
        // The weight of 1 gives the body the height that the label leaves over.
        root->AddChild(body, 1);
        frame.layout = root;
        LayoutToSize(root, ClientRect(h).Size());
        // RDW_UPDATENOW paints before the call returns and RDW_ALLCHILDREN includes the controls,
        // so the pixels can be read as soon as Build() is done.
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpPending();
        return true;
    }
};

// writes the screenshot when TESSARY_SCREENSHOTS names a folder
static void SaveScreenshot(HWND hwnd, const char* name) {
    char dir[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("TESSARY_SCREENSHOTS", dir, sizeof(dir));
    // The call returns 0 for an unset variable and the size it needs when the buffer is too small.
    // A value of 300 characters gives 301, which is over MAX_PATH, and dir then holds no usable
    // path.
    if (n == 0 || n >= sizeof(dir)) {
        return;
    }
    Rect r = ClientRect(hwnd);
    HDC src = GetDC(hwnd);
    HDC mem = CreateCompatibleDC(src);
    // Made from src because a new memory DC holds a monochrome bitmap, and a bitmap compatible
    // with that would lose the colours.
    HBITMAP bmp = CreateCompatibleBitmap(src, r.dx, r.dy);
    HGDIOBJ prev = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, r.dx, r.dy, src, 0, 0, SRCCOPY);
    // A bitmap that is still selected into a DC cannot be deleted.
    SelectObject(mem, prev);
    ByteSlice data = CreateBmpFileData(bmp);
    std::string path = std::string(dir) + "\\" + name;
    file::WriteFile(path.c_str(), data);
    free(data.d);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(hwnd, src);
}

TEST(DemoWindow, ComposesAndPaints) {
    Demo demo;
    ASSERT_TRUE(demo.Build());
    HWND h = demo.frame.hwnd;
    Rect client = ClientRect(h);

    // the layout: label on top, tree | splitter | controls below it
    Rect lr = WindowRectInParent(demo.label->hwnd);
    Rect tr = WindowRectInParent(demo.tree->hwnd);
    Rect sr = WindowRectInParent(demo.splitter->hwnd);
    EXPECT_EQ(lr.x, 0);
    EXPECT_EQ(lr.dx, client.dx);
    EXPECT_EQ(tr, Rect(0, lr.dy, 140, client.dy - lr.dy));
    EXPECT_EQ(sr, Rect(140, lr.dy, 6, client.dy - lr.dy));
    Rect br = WindowRectInParent(demo.button->hwnd);
    EXPECT_EQ(br.x, 150);
    EXPECT_EQ(br.y, lr.dy + 4);

    SaveScreenshot(h, "demo-window.bmp");
    Pixels px = ReadClientPixels(h);
    // the splitter bar in the button-face colour over its whole height
    EXPECT_EQ(px.Count(Rect(sr.x, sr.y, sr.dx, sr.dy), GetSysColor(COLOR_BTNFACE)), sr.dx * sr.dy);
    // the close cross in grey at the label's end
    Rect cb = demo.label->closeBtnPos;
    // closeBtnPos is relative to the label, while the pixels are relative to the frame's client
    // area.
    cb.Offset(lr.x, lr.y);
    EXPECT_GT(px.Count(cb, RGB(160, 160, 160), 40), 4);
    // the tree: white background with dark text
    Rect treeInside(tr.x + 2, tr.y + 2, tr.dx - 4, tr.dy - 4);
    // The inset of 2 on each side keeps the border out of the count, and half the area leaves room
    // for text.
    EXPECT_GT(px.Count(treeInside, RGB(255, 255, 255)), treeInside.dx * treeInside.dy / 2);
    EXPECT_GT(px.Count(Rect(tr.x + 2, tr.y + 2, tr.dx - 4, 40), RGB(0, 0, 0), 100), 10);
    // the label's text left of the cross
    EXPECT_GT(px.Count(Rect(0, lr.y, cb.x, lr.dy), RGB(0, 0, 0), 100), 10);

    // Empties the tree while its model and window still exist.
    demo.tree->Clear();
}
