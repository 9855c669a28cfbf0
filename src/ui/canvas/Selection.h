// The selection of a fixed-page document's tab: a dragged rectangle or a run
// of text, kept as page rectangles, painted over the pages and copied to the
// clipboard as text and (for rectangles) as an image. UI thread only.
#pragma once

#include "ui/frame/MainWindow.h"

class TextSelection;
struct TextSel;

// One rectangle of a selection, in page coordinates of one page.
struct SelectionOnPage {
    int pageNo = 0;
    RectF rect;

    SelectionOnPage() = default;
    explicit SelectionOnPage(int pageNo, const RectF* rect = nullptr);

    // canvas coordinates; empty when the page is not visible
    Rect GetRect(DisplayModel* dm) const;
    // The page rectangles a canvas rectangle covers, pages ascending; owned
    // by the caller, null when it covers no shown page.
    static SmallArray<SelectionOnPage>* FromRectangle(DisplayModel* dm, Rect rect);
    // one record per rectangle of the result; null when empty
    static SmallArray<SelectionOnPage>* FromTextSelect(TextSel* textSel);
};

// frees a tab's selection list (null is fine)
void DeleteSelectionOnPage(SmallArray<SelectionOnPage>* sel);

void ClearSelectionInfo(MainWindow* win, bool resetTextSelection);
void ClearSelectionAndRepaint(MainWindow* win);
// the canvas rectangle becomes the selection (a link about to be followed,
// a double-clicked image) and the canvas is repainted
void SelectScreenRect(MainWindow* win, Rect rect);
// the selected word under the canvas point; false over no text
bool SelectWordAt(MainWindow* win, int x, int y);
// the size of a rectangle selection in page units (the cursor-position
// helper shows it)
void UpdateSelectionMeasure(MainWindow* win);
// keys: the MK_* flags of the mouse message
void OnSelectionStart(MainWindow* win, int x, int y, WPARAM keys);
// aborted: the pointer never moved a drag distance
void OnSelectionStop(MainWindow* win, int x, int y, bool aborted);
// the tab's selection follows the model's text selection, first extended to
// the pointer (the bottom-right corner of selectionRect) when asked
void UpdateTextSelection(MainWindow* win, bool extendToPointer);
bool NeedsSelectionEdgeAutoscroll(MainWindow* win, int x, int y);
void OnSelectionEdgeAutoscroll(MainWindow* win, int x, int y);
// the canvas paint calls this while showSelection is set
void PaintSelection(MainWindow* win, HDC hdc);
// rects are in the coordinates of hdc; each is clipped to screenRect
// inflated by margin; a non-zero margin also outlines their union
void PaintTransparentRectangles(HDC hdc, Rect screenRect, const SmallArray<Rect>& rects, COLORREF colour, u8 alpha,
                                int margin);
// temporary UTF-8 string or null; isTextOnly tells whether it came from a
// text selection (rather than from rectangles)
char* GetSelectedText(WindowTab* tab, const char* lineSeparator, bool* isTextOnly);
// Text selections are copied at once, except one that missed the text of a
// page a render held: it is copied once that page can be read. Rectangles
// (their text and the image of the first one) are read on a thread of their
// own, with progress over the canvas for a long copy; the clipboard is
// written when they are read, unless something else reached it meanwhile.
void CopySelectionToClipboard(MainWindow* win);
// a copy of rectangles of win has not ended yet (also one cancelled whose
// thread still runs)
bool IsCopyingSelection(MainWindow* win);
// the kind of the copies that wait for the document: a newer copy replaces
// one still waiting
inline constexpr const char kCopyToClipboardWork[] = "CopyToClipboard";
// a text selection made again once the texts it missed can be read
inline constexpr const char kTextSelectionWork[] = "TextSelection";
void SelectAll(MainWindow* win, bool textOnly);

// An image copied from a rectangle selection is rendered at the page's zoom,
// scaled down so that it stays within these bounds (a page selected whole at
// the largest zoom would otherwise ask for gigabytes).
constexpr int kMaxCopyImageSide = 8192;
constexpr i64 kMaxCopyImagePixels = 4096LL * 4096LL;
// the zoom the image of a selection rectangle is rendered at: zoom, reduced
// to keep the bitmap within the bounds above
float CopyImageZoom(RectF pageRect, float zoom);

// edge auto-scroll: distance from the edge and the step, before DPI scaling
constexpr int kSelectionEdgeMargin = 15;
constexpr int kSelectionEdgeStep = 10;
