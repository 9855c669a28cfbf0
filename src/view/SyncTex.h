// SyncTex: the synchroniser over a SyncTeX file, read by the SyncTeX parser.
#pragma once

#include "view/Synchronizer.h"

typedef struct synctex_scanner_t synctex_scanner_s;
typedef synctex_scanner_s* synctex_scanner_p;

class SyncTex : public Synchronizer {
  public:
    // syncfilename ends in ".synctex" also when only the ".gz" file exists
    SyncTex(const char* syncfilename, EngineBase* engine);
    ~SyncTex() override;

    int DocToSource(int pageNo, Point pt, char** filename, int* line, int* col) override;
    int SourceToDoc(const char* srcfilename, int line, int col, int* page, std::vector<Rect>& rects) override;

  private:
    synctex_scanner_p scanner = nullptr;
    // the temporary copy the scanner reads, if any: deleted when replaced
    // and on destruction
    char* tempCopy = nullptr;

    int RebuildIndexIfNeeded();
    void DeleteTempCopy();
    synctex_scanner_p OpenScanner(const char* path);
};

// the inflated bytes of a gzip file in a new temporary file whose name the
// SyncTeX parser accepts; caller frees; null on any failure
char* UngzipToTempFile(const char* path);
