// Synchronizer: maps positions between a PDF and the TeX sources it was made
// from, through a synchronisation file beside the PDF. The display model owns
// the one its window creates; the pdfsync and SyncTeX readers implement it.
#pragma once

#include "base/Geometry.h"
#include "base/SmallArray.h"

class Synchronizer {
  public:
    virtual ~Synchronizer() = default;
    // the source position that produced pt (page units, origin at the top
    // left) of page pageNo; *filename is a heap string replaced on success.
    // Returns 0 or a result code.
    virtual int DocToSource(int pageNo, Point pt, char** filename, int* line, int* col) = 0;
    // the page and rectangles (page units) that a source line produced.
    // Returns 0 or a result code.
    virtual int SourceToDoc(const char* srcfilename, int line, int col, int* page, SmallArray<Rect>& rects) = 0;
};
