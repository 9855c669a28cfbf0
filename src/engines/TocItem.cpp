// Outline nodes and the outline as a tree model.
#include "engines/EngineBase.h"

#include "base/Log.h"
#include "base/StrUtil.h"

TocItem::TocItem(TocItem* parent, const char* title, int pageNo) : parent(parent), pageNo(pageNo) {
    this->title = str::Dup(title);
}

// Frees only this item's own data.
static void FreeTocItemData(TocItem* item) {
    if (!item->destNotOwned) {
        delete item->dest;
    }
    item->dest = nullptr;
    str::FreePtr(&item->title);
}

// A hostile outline may be deep as well as long: detach every child and
// sibling onto an explicit work list instead of recursing.
TocItem::~TocItem() {
    SmallArray<TocItem*> pending;
    if (child) {
        pending.Append(child);
    }
    if (next) {
        pending.Append(next);
    }
    child = nullptr;
    next = nullptr;
    FreeTocItemData(this);
    while (!pending.IsEmpty()) {
        TocItem* item = pending.Pop();
        if (item->child) {
            pending.Append(item->child);
        }
        if (item->next) {
            pending.Append(item->next);
        }
        item->child = nullptr;
        item->next = nullptr;
        delete item; // has no children or siblings now: no further recursion
    }
}

IPageDestination* TocItem::GetPageDestination() const {
    return dest;
}

int TocItem::ChildCount() {
    int n = 0;
    for (TocItem* it = child; it; it = it->next) {
        n++;
    }
    return n;
}

// Remembers the last child handed out, so that asking for 0, 1, 2 in order takes one step per call
// instead of a new walk from the first child. Only index 0 resets that position, so start from
// there after the child list has changed. An index past the end gives null.
TocItem* TocItem::ChildAt(int n) {
    if (n == 0) {
        currChild = child;
        currChildNo = 0;
        return child;
    }
    if (currChild && n == currChildNo + 1) {
        currChild = currChild->next;
        currChildNo++;
        return currChild;
    }
    TocItem* it = child;
    for (int i = 0; it && i < n; i++) {
        it = it->next;
    }
    return it;
}

bool TocItem::IsExpanded() const {
    if (!child) {
        return false;
    }
    // The toggle flag inverts the default: open by default and toggled means closed, closed by
    // default and toggled means open.
    return isOpenDefault != isOpenToggled;
}

bool TocItem::PageNumbersMatch() const {
    // A missing destination or one without a positive page number has nothing to compare and
    // counts as a match.
    if (!dest || dest->pageNo <= 0 || dest->pageNo == pageNo) {
        return true;
    }
    logf("pageNo: %d, dest->pageNo: %d\n", pageNo, dest->pageNo);
    return false;
}

// Inserts directly behind this item and overwrites the sibling's own next, so pass a single item,
// not a chain.
void TocItem::AddSibling(TocItem* sibling) {
    sibling->next = next;
    sibling->parent = parent;
    next = sibling;
}

// Leaves the item's next alone, so a whole chain can be appended, but only its first item gets the
// new parent.
void TocItem::AddSiblingAtEnd(TocItem* item) {
    TocItem* last = this;
    while (last->next) {
        last = last->next;
    }
    last->next = item;
    item->parent = parent;
}

// Puts the new child first: adding A and then B gives the order B, A.
void TocItem::AddChild(TocItem* newChild) {
    newChild->next = child;
    newChild->parent = this;
    child = newChild;
}

// Clearing the links keeps the destructor from deleting the children and the following siblings
// too. The caller has to hold on to those and to unlink this item from the parent or sibling that
// points to it, since neither is done here.
void TocItem::DeleteJustSelf() {
    child = nullptr;
    next = nullptr;
    delete this;
}

// Walks with an explicit stack so that the outline's depth never reaches
// the call stack. Each entry is (item, its parent).
static bool WalkToc(TocItem* item, TocItem* parent, TocVisitorWithParent fn, void* data) {
    struct Entry {
        TocItem* item;
        TocItem* parent;
    };
    SmallArray<Entry> stack;
    if (item) {
        stack.Append({item, parent});
    }
    while (!stack.IsEmpty()) {
        Entry e = stack.Pop();
        if (!fn(data, e.item, e.parent)) {
            return false;
        }
        // The sibling is pushed before the child so that the child is popped first: an item's
        // whole subtree is visited before its next sibling. The links are read after the callback,
        // so a visitor must not delete the item it is given.
        if (e.item->next) {
            stack.Append({e.item->next, e.parent});
        }
        if (e.item->child) {
            stack.Append({e.item->child, e.item});
        }
    }
    return true;
}

// Carries a visitor that takes no parent through WalkToc's single data pointer. It lives on the
// stack of VisitTocTree, which outlasts the walk.
struct PlainTocVisit {
    TocVisitor fn;
    void* data;
};

static bool CallPlainVisitor(void* data, TocItem* item, TocItem*) {
    auto v = (PlainTocVisit*)data;
    return v->fn(v->data, item);
}

bool VisitTocTree(TocItem* item, TocVisitor fn, void* data) {
    PlainTocVisit v{fn, data};
    return WalkToc(item, nullptr, CallPlainVisitor, &v);
}

bool VisitTocTreeWithParent(TocItem* item, TocItem* parent, TocVisitorWithParent fn, void* data) {
    return WalkToc(item, parent, fn, data);
}

static bool SetParent(void*, TocItem* item, TocItem* parent) {
    item->parent = parent;
    return true;
}

// Rebuilds the parent pointers from the child and next links alone; root and its siblings get
// null.
void SetTocTreeParents(TocItem* root) {
    VisitTocTreeWithParent(root, nullptr, SetParent, nullptr);
}

// --- TocTree

static TocItem* AsTocItem(TreeItem ti) {
    return (TocItem*)ti;
}

// The tree takes ownership of r: the destructor deletes it together with the items reachable from
// it.
TocTree::TocTree(TocItem* r) : root(r) {
}

TocTree::~TocTree() {
    delete root;
}

TreeItem TocTree::Root() {
    return (TreeItem)root;
}

const char* TocTree::Text(TreeItem ti) {
    return AsTocItem(ti)->title;
}

TreeItem TocTree::Parent(TreeItem ti) {
    return (TreeItem)AsTocItem(ti)->parent;
}

int TocTree::ChildCount(TreeItem ti) {
    return AsTocItem(ti)->ChildCount();
}

TreeItem TocTree::ChildAt(TreeItem ti, int index) {
    return (TreeItem)AsTocItem(ti)->ChildAt(index);
}

bool TocTree::IsExpanded(TreeItem ti) {
    return AsTocItem(ti)->IsExpanded();
}

bool TocTree::IsChecked(TreeItem ti) {
    return !AsTocItem(ti)->isUnchecked;
}

void TocTree::SetHandle(TreeItem ti, HTREEITEM h) {
    AsTocItem(ti)->hItem = h;
}

HTREEITEM TocTree::GetHandle(TreeItem ti) {
    return AsTocItem(ti)->hItem;
}
