// Pdfsync: the synchroniser over a ".pdfsync" text file.
#pragma once

#include <vector>

#include "base/StrVec.h"
#include "view/Synchronizer.h"

class Pdfsync : public Synchronizer {
  public:
    Pdfsync(const char* syncfilename, EngineBase* engine);

    int DocToSource(int pageNo, Point pt, char** filename, int* line, int* col) override;
    int SourceToDoc(const char* srcfilename, int line, int col, int* page, std::vector<Rect>& rects) override;

  private:
    struct PdfsyncLine {
        uint32_t record;
        // Index into both srcfiles and fileIndex.
        size_t file;
        uint32_t line;
        int32_t column;
    };
    // Position in scaled points, with y counted from the bottom of the page; page numbers start at
    // 1.
    struct PdfsyncPoint {
        uint32_t record;
        uint32_t page;
        uint32_t x;
        uint32_t y;
    };
    // Half-open range of indices into lines, from a file's "(" to its ")", including entries of
    // files nested in it.
    struct PdfsyncFileIndex {
        size_t start;
        size_t end;
    };

    // Entry 0 is the main file.
    StrVec srcfiles;
    std::vector<PdfsyncLine> lines;
    std::vector<PdfsyncPoint> points;
    std::vector<PdfsyncFileIndex> fileIndex;

    int RebuildIndexIfNeeded();
    int SourceToRecord(const char* srcfilename, int line, std::vector<size_t>& records);
};
