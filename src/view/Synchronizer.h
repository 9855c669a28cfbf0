// Source synchronisation for PDFs made by TeX: from a point of a page to the
// source file and line that produced it (inverse search), and from a source
// line to the page and rectangles it produced (forward search). Reads
// ".pdfsync" text files and SyncTeX files (".synctex", ".synctex.gz") and
// re-reads them whenever they change.
#pragma once

#include <stdarg.h>

#include <vector>

#include "base/Geometry.h"

class EngineBase;

// result codes of every operation; 1 to 8 become messages for the user
enum {
    PDFSYNCERR_SUCCESS = 0,
    PDFSYNCERR_SYNCFILE_NOTFOUND = 1,
    PDFSYNCERR_SYNCFILE_CANNOT_BE_OPENED = 2,
    PDFSYNCERR_INVALID_PAGE_NUMBER = 3,
    PDFSYNCERR_NO_SYNC_AT_LOCATION = 4,
    PDFSYNCERR_UNKNOWN_SOURCEFILE = 5,
    PDFSYNCERR_NORECORD_IN_SOURCEFILE = 6,
    PDFSYNCERR_NORECORD_FOR_THATLINE = 7,
    PDFSYNCERR_NOSYNCPOINT_FOR_LINERECORD = 8,
    PDFSYNCERR_OUTOFMEMORY = 9,
    PDFSYNCERR_INVALID_ARGUMENT = 10,
};

// scaled points (TeX's unit) per PDF unit
constexpr double kScaledPointsPerUnit = 65781.76;

class Synchronizer {
  public:
    Synchronizer(const char* syncFilePath, EngineBase* engine);
    virtual ~Synchronizer();

    // page from 1, pt in page units from the top left; *filename is replaced
    // with a heap string
    virtual int DocToSource(int pageNo, Point pt, char** filename, int* line, int* col) = 0;
    // rects in page units from the top left
    virtual int SourceToDoc(const char* srcfilename, int line, int col, int* page, std::vector<Rect>& rects) = 0;

    // the synchronizer for the PDF at pdfPath (from the files beside it)
    static int Create(const char* pdfPath, EngineBase* engine, Synchronizer** sync);

  protected:
    bool needsToRebuildIndex = true;
    FILETIME syncFileTime{};
    char* syncFilePath = nullptr;
    // the file whose modification time decides freshness: the ".synctex.gz"
    // file when only that exists
    char* statPath = nullptr;
    EngineBase* engine = nullptr;

    // true when the index must be built (again); remembers a newer file time
    bool IsIndexDiscarded();
    // after a successful build
    void MarkIndexWasBuilt();
    // a relative source name joined to the synchronisation file's folder;
    // temporary
    char* PrependDir(const char* filename) const;
};

// the message hook of the SyncTeX parser: always logged, with a line end
void SynctexLogf(const char* fmt, ...);
// the same for a message already started; prompt (may be null) goes first
void SynctexLogv(const char* prompt, const char* fmt, va_list args);
// source names reach an editor's command line: no quotes or control
// characters
bool IsSafeSourceName(const char* name);
