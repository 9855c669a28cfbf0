// PageBoxes: the boxes of one page's characters, as the page-text cache keeps
// them for the document's life. The characters of a line share their top and
// height and their left and width fit 16 bits, so each character keeps its
// left and width (4 bytes) and each run of characters with the same top and
// height keeps those once: about a quarter of one Rect per character. Where
// characters seldom share a line (a score's notes) each keeps its whole box
// in 16-bit fields, half a Rect. A page whose boxes fit neither keeps them
// as Rects.
#pragma once

#include "base/Geometry.h"

// One heap block (header, then the boxes); made by PackPageBoxes, freed
// with free().
struct PackedPageBoxes;

// Packs n boxes into a new block the caller frees with free(); null for
// n <= 0 or when memory runs out.
PackedPageBoxes* PackPageBoxes(const Rect* boxes, int n);
// the bytes the block holds; 0 for null
size_t PackedPageBoxesBytes(const PackedPageBoxes* packed);

// Reads a packed block, which it borrows: cheap to copy, valid as long as
// the block.
class PageBoxes {
  public:
    PageBoxes() = default;
    explicit PageBoxes(const PackedPageBoxes* packed) : packed(packed) {
    }
    int Count() const;
    // box i as it was packed; an empty Rect outside 0 .. Count() - 1
    Rect At(int i) const;

  private:
    const PackedPageBoxes* packed = nullptr;
};
