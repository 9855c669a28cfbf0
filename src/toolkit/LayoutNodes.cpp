/*
 * Implements the small nodes that pad, align, space out and tabulate other layouts. Layout passes
 * adjusted constraints down, gets sizes back and reports the node's own size; SetBounds then turns
 * the final rectangle into rectangles for the children. Align and TableLayout place children from
 * sizes stored during Layout, so Layout has to run before SetBounds and again when content
 * changes. Nodes with children delete them in their destructors, so a child must belong to one
 * parent only.
 */
#include "toolkit/LayoutNodes.h"

// The address of each string is the identity of the kind; the text is never compared.
const char* kindPadding = "padding";
const char* kindAlign = "align";
const char* kindSpacer = "spacer";
const char* kindTable = "tableLayout";

Padding::Padding(ILayout* child, const Insets& insets) : LayoutBase(kindPadding), child(child), insets(insets) {
}

Padding::~Padding() {
    delete child;
}

Size Padding::Layout(Constraints bc) {
    LayoutLogf("Padding::Layout() ");
    LayoutLogConstraints(bc, "\n");
    int h = insets.left + insets.right;
    int v = insets.top + insets.bottom;
    // The child is measured in what the insets leave, and the insets are added back below. With 8
    // on each side, a tight 100 x 50 gives the child a tight 84 x 34 and the node 100 x 50 again.
    Size s = child->Layout(bc.Deflate(h, v));
    childSize = s;
    return Size(AddSaturated(s.dx, h), AddSaturated(s.dy, v));
}

void Padding::SetBounds(Rect r) {
    LayoutLogf("Padding:SetBounds() %d,%d - %d, %d\n", r.x, r.y, r.dx, r.dy);
    lastBounds = r;
    // The child gets all the space inside the insets, not the childSize it reported.
    Rect cr(r.x + insets.left, r.y + insets.top, r.dx - insets.left - insets.right,
            r.dy - insets.top - insets.bottom);
    child->SetBounds(cr);
}

int Padding::MinIntrinsicHeight(int width) {
    return AddSaturated(insets.top + insets.bottom, child->MinIntrinsicHeight(width));
}

int Padding::MinIntrinsicWidth(int height) {
    return AddSaturated(insets.left + insets.right, child->MinIntrinsicWidth(height));
}

bool IsPaddingKind(const char* kind) {
    return kind == kindPadding;
}

bool IsPadding(ILayout* layout) {
    return IsLayoutOfKind(layout, kindPadding);
}

Align::Align(ILayout* child) : LayoutBase(kindAlign), child(child) {
}

Align::~Align() {
    delete child;
}

// A factor of 0 or less means no scaling. The fraction is dropped: 15 times 1.5 gives 22.
static int ScaleByFactor(int v, float factor) {
    if (factor > 0) {
        return (int)((float)v * factor);
    }
    return v;
}

Size Align::Layout(Constraints bc) {
    LayoutLogf("Align::Layout() ");
    LayoutLogConstraints(bc, "\n");
    // The minimum is dropped so the child can take its own size even when the node itself is
    // forced larger; the difference is the room to align in.
    Size s = child->Layout(Constraints::Loose(bc.max));
    // Stored before the factors are applied, because SetBounds places the child at its real size.
    childSize = s;
    s.dx = ScaleByFactor(s.dx, widthFactor);
    s.dy = ScaleByFactor(s.dy, heightFactor);
    return bc.Constrain(s);
}

// kAlignStart gives lo, kAlignEnd gives hi - childLen
static int AlignedStart(i64 align, int lo, int hi, int childLen) {
    // A weighted mean of the two end positions, with weights that add up to 65535. For lo 10, hi
    // 110 and a child of 20, kAlignStart gives 10 and kAlignEnd gives 90. Each term is truncated
    // separately, so kAlignCenter gives 45 + 4 = 49, one pixel short of the exact middle. The
    // 64-bit type keeps the products from overflowing.
    i64 a = ((align + 32768) * (i64)(hi - childLen)) / 65535;
    i64 b = ((i64)lo * (align - 32767)) / -65535;
    return (int)(a + b);
}

void Align::SetBounds(Rect r) {
    LayoutLogf("Align:SetBounds() %d,%d - %d, %d\n", r.x, r.y, r.dx, r.dy);
    lastBounds = r;
    int x = AlignedStart(hAlign, r.x, r.Right(), childSize.dx);
    int y = AlignedStart(vAlign, r.y, r.Bottom(), childSize.dy);
    child->SetBounds(Rect(x, y, childSize.dx, childSize.dy));
}

int Align::MinIntrinsicHeight(int width) {
    return ScaleByFactor(child->MinIntrinsicHeight(width), heightFactor);
}

int Align::MinIntrinsicWidth(int height) {
    return ScaleByFactor(child->MinIntrinsicWidth(height), widthFactor);
}

Spacer::Spacer(int dx, int dy) : LayoutBase(kindSpacer), dx(dx), dy(dy) {
}

int Spacer::MinIntrinsicHeight(int) {
    return dy;
}

int Spacer::MinIntrinsicWidth(int) {
    return dx;
}

Size Spacer::Layout(Constraints bc) {
    // The constraints win over the wanted size: a 0 x 8 spacer under a tight width of 100 and a
    // free height becomes 100 x 8.
    return bc.Constrain(Size(dx, dy));
}

void Spacer::SetBounds(Rect) {
}

TableLayout::TableLayout() : LayoutBase(kindTable) {
}

TableLayout::~TableLayout() {
    // The cells are deleted before the array that holds them. Without a successful SetSize there
    // is no array and nothing to delete.
    if (cells) {
        for (int i = 0; i < rows * cols; i++) {
            delete cells[i];
        }
    }
    free(cells);
    free(colWidths);
    free(rowHeights);
}

// cells beyond this count are refused (rows * cols stays far from overflow)
constexpr int kMaxTableCells = 1 << 20;

// Works once per table: with cells already present the call is refused and the old grid stays.
void TableLayout::SetSize(int newRows, int newCols) {
    if (ReportIf(cells) || ReportIfCond(newRows <= 0, "rows <= 0", true) ||
        ReportIfCond(newCols <= 0, "cols <= 0", true)) {
        return;
    }
    // Multiplied in 64 bits so the check itself can't overflow. 1024 x 1024 is exactly the limit
    // and is accepted.
    if (ReportIf((i64)newRows * newCols > kMaxTableCells)) {
        return;
    }
    // Zeroed memory makes each cell start out null, which means empty.
    cells = (ILayout**)calloc((size_t)newRows * newCols, sizeof(ILayout*));
    colWidths = (int*)calloc((size_t)newCols, sizeof(int));
    rowHeights = (int*)calloc((size_t)newRows, sizeof(int));
    // All three arrays exist or none does, so the other methods need to test cells only.
    if (!cells || !colWidths || !rowHeights) {
        free(cells);
        free(colWidths);
        free(rowHeights);
        cells = nullptr;
        colWidths = nullptr;
        rowHeights = nullptr;
        return;
    }
    // Set last, so that after a failed allocation both counts are still 0 and the loops over them
    // do nothing.
    rows = newRows;
    cols = newCols;
}

bool TableLayout::IsValidCell(int row, int col) {
    if (ReportIf(!cells)) {
        return false;
    }
    if (ReportIf(row < 0 || row >= rows)) {
        return false;
    }
    if (ReportIf(col < 0 || col >= cols)) {
        return false;
    }
    return true;
}

// For an invalid cell nothing is stored and the layout remains the caller's. Null empties the
// cell. Don't pass the layout the cell already holds, since the old one is deleted first.
void TableLayout::SetCell(int row, int col, ILayout* layout) {
    if (!IsValidCell(row, col)) {
        return;
    }
    // Row by row: in a table of 3 columns, cell (1, 2) is at index 5.
    ILayout*& cell = cells[row * cols + col];
    delete cell;
    cell = layout;
}

// The table keeps ownership of the result. Null means an empty cell or an invalid position.
ILayout* TableLayout::GetCell(int row, int col) {
    if (!IsValidCell(row, col)) {
        return nullptr;
    }
    return cells[row * cols + col];
}

static bool IsShownCell(ILayout* cell) {
    // Hidden cells still count here and keep their space; only null and collapsed ones are
    // skipped.
    return cell && !IsCollapsed(cell);
}

// Adds up the tallest cell of each row: rows with heights 10, 20 and 5, 0 give 25. Each cell is
// asked with the full table width, not its column's.
int TableLayout::MinIntrinsicHeight(int width) {
    int sum = 0;
    for (int r = 0; r < rows; r++) {
        int largest = 0;
        for (int c = 0; c < cols; c++) {
            ILayout* cell = cells[r * cols + c];
            if (IsShownCell(cell)) {
                largest = std::max(largest, cell->MinIntrinsicHeight(width));
            }
        }
        sum = AddSaturated(sum, largest);
    }
    return sum;
}

int TableLayout::MinIntrinsicWidth(int height) {
    int sum = 0;
    for (int c = 0; c < cols; c++) {
        int largest = 0;
        for (int r = 0; r < rows; r++) {
            ILayout* cell = cells[r * cols + c];
            if (IsShownCell(cell)) {
                largest = std::max(largest, cell->MinIntrinsicWidth(height));
            }
        }
        sum = AddSaturated(sum, largest);
    }
    return sum;
}

Size TableLayout::Layout(Constraints bc) {
    if (!cells) {
        return bc.Constrain(Size(0, 0));
    }
    // Cleared on each pass because the maximums below only grow; otherwise a column could not
    // shrink after its content did.
    for (int i = 0; i < cols; i++) {
        colWidths[i] = 0;
    }
    for (int i = 0; i < rows; i++) {
        rowHeights[i] = 0;
    }
    // Each cell is offered the table's whole maximum, and no minimum that would stretch small
    // cells.
    Constraints cc = Constraints::Loose(bc.max);
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
            ILayout* cell = cells[r * cols + c];
            if (!IsShownCell(cell)) {
                continue;
            }
            Size s = cell->Layout(cc);
            colWidths[c] = std::max(colWidths[c], s.dx);
            rowHeights[r] = std::max(rowHeights[r], s.dy);
        }
    }
    Size total;
    for (int c = 0; c < cols; c++) {
        total.dx = AddSaturated(total.dx, colWidths[c]);
    }
    for (int r = 0; r < rows; r++) {
        total.dy = AddSaturated(total.dy, rowHeights[r]);
    }
    // Only the reported size is constrained; the column widths and row heights stay as measured.
    return bc.Constrain(total);
}

void TableLayout::SetBounds(Rect bounds) {
    lastBounds = bounds;
    if (!cells) {
        return;
    }
    int y = bounds.y;
    for (int r = 0; r < rows; r++) {
        int x = bounds.x;
        for (int c = 0; c < cols; c++) {
            ILayout* cell = cells[r * cols + c];
            if (IsShownCell(cell)) {
                // A cell gets its full column width and row height, which may exceed the size it
                // asked for.
                cell->SetBounds(Rect(x, y, colWidths[c], rowHeights[r]));
            }
            // Advances past skipped cells too, which keeps the columns lined up: widths 30 and 50
            // from x = 10 start at 10 and 40.
            x += colWidths[c];
        }
        y += rowHeights[r];
    }
}
