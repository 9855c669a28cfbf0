// Reading ".pdfsync" files: a main file name, a version line, then lines
// that open and close source files ("(" and ")"), map records to source
// lines ("l"), start pages ("s") and place records on the page ("p").
#include "base/BaseUtil.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "engines/EngineBase.h"
#include "view/Pdfsync.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// a click finds the nearest point within this squared distance (page units)
constexpr int kPdfsyncMaxHitDist2 = 800;
// a point this close vertically is taken when no point is near enough
constexpr int kPdfsyncMaxFallbackDy = 20;
// a forward search takes a line entry less than this many lines away
constexpr uint32_t kPdfsyncMaxLineDist = 5;
// the marker rectangle of a forward search result, in page units
constexpr double kPdfsyncMarkSize = 10;

// "*" stands for a blank and "/" for the folder separator
void FixTexName(char* s) {
    for (; *s; s++) {
        if (*s == '*') {
            *s = ' ';
        } else if (*s == '/') {
            *s = '\\';
        }
    }
}

// Drops the fraction, so the distances DocToSource compares are whole page units.
int ToPageUnits(uint32_t sp) {
    return (int)(sp / kScaledPointsPerUnit);
}

} // namespace

Pdfsync::Pdfsync(const char* syncfilename, EngineBase* engine) : Synchronizer(syncfilename, engine) {
    ReportIf(!str::EndsWithI(syncfilename, ".pdfsync"));
}

// Parses the whole file in one pass into srcfiles, lines, points and fileIndex, which refer to
// each other by index and so are cleared and refilled together. The index is marked as built only
// at the very end, so an early error return never marks a half-filled one.
int Pdfsync::RebuildIndexIfNeeded() {
    if (!IsIndexDiscarded()) {
        return PDFSYNCERR_SUCCESS;
    }
    ByteSlice data = file::ReadFile(syncFilePath);
    if (!data.d) {
        return PDFSYNCERR_SYNCFILE_CANNOT_BE_OPENED;
    }
    // CR and LF both end a line; empty lines are skipped
    char* text = str::DupTemp((const char*)data.d, data.size);
    free(data.d);
    for (char* c = text; *c; c++) {
        if (*c == '\r') {
            *c = '\n';
        }
    }
    StrVec split;
    split.Split(text, "\n", true);
    srcfiles.Reset();
    lines.clear();
    points.clear();
    fileIndex.clear();
    // The main file name and the version line are both required.
    if (split.Size() < 2) {
        return PDFSYNCERR_SYNCFILE_CANNOT_BE_OPENED;
    }

    char* mainName = str::DupTemp(split.At(0));
    FixTexName(mainName);
    srcfiles.Append(PrependDir(str::JoinTemp(mainName, ".tex", nullptr)));
    // Entry 0 is the main file. Its range starts at 0 and gets its end after the loop, once the
    // number of lines is known.
    fileIndex.push_back({0, 0});
    std::vector<size_t> filestack{0};
    uint32_t sheet = 1;

    unsigned version = 0;
    if (sscanf(split.At(1), "version %u", &version) != 1 || version != 1) {
        return PDFSYNCERR_SYNCFILE_CANNOT_BE_OPENED;
    }

    int pageCount = engine->PageCount();
    for (int i = 2; i < split.Size(); i++) {
        const char* s = split.At(i);
        unsigned a = 0, b = 0, c = 0;
        switch (*s) {
            case '(': {
                char* name = str::DupTemp(s + 1);
                size_t n = str::Len(name);
                // The length check keeps a single quote character from counting as both the
                // opening and the closing one.
                if (n >= 2 && name[0] == '"' && name[n - 1] == '"') {
                    name[n - 1] = '\0';
                    name++;
                }
                FixTexName(name);
                // A name with an extension keeps it: "(chap/one" becomes "chap\one.tex", while
                // "(fig.pgf" stays "fig.pgf".
                if (!path::GetExtTemp(name) || !*path::GetExtTemp(name)) {
                    name = str::JoinTemp(name, ".tex", nullptr);
                }
                filestack.push_back((size_t)srcfiles.Size());
                srcfiles.Append(PrependDir(name));
                // Pushed along with the name, so that fileIndex and srcfiles share their indices.
                // The range is empty until the matching ")" sets its end.
                fileIndex.push_back({lines.size(), lines.size()});
                break;
            }
            case ')':
                // The main file at the bottom is never popped, even by a surplus ")", so
                // filestack.back() is valid for the "l" lines.
                if (filestack.size() >= 2) {
                    fileIndex[filestack.back()].end = lines.size();
                    filestack.pop_back();
                }
                break;
            case 'l': {
                int n = sscanf(s, "l %u %u %u", &a, &b, &c);
                if (n >= 2) {
                    lines.push_back({a, filestack.back(), b, n == 3 ? (int32_t)c : 0});
                }
                break;
            }
            case 's':
                // each "s N" names its own page: sheets may come in any
                // order, with gaps, or more than once
                if (sscanf(s, "s %u", &a) == 1) {
                    sheet = a;
                }
                break;
            // Both "p" and "p*" records arrive here. The first pattern stops at the asterisk
            // without reading a number, and the second one then matches.
            case 'p':
                if (sheet >= 1 && (int)sheet <= pageCount &&
                    (sscanf(s, "p %u %u %u", &a, &b, &c) == 3 || sscanf(s, "p* %u %u %u", &a, &b, &c) == 3)) {
                    points.push_back({a, sheet, b, c});
                }
                break;
            default:
                break;
        }
    }
    fileIndex[0].end = lines.size();
    ReportIf(filestack.size() != 1);
    MarkIndexWasBuilt();
    return PDFSYNCERR_SUCCESS;
}

// Goes from the click to the nearest point, from there to the line entry with the same record
// number, and on to its source file. The output arguments are written only on success.
int Pdfsync::DocToSource(int pageNo, Point pt, char** filename, int* line, int* col) {
    if (RebuildIndexIfNeeded() != PDFSYNCERR_SUCCESS) {
        return PDFSYNCERR_SYNCFILE_CANNOT_BE_OPENED;
    }
    if (pageNo <= 0 || pageNo > engine->PageCount()) {
        return PDFSYNCERR_INVALID_PAGE_NUMBER;
    }
    // pdfsync counts from the bottom of the page
    int y = engine->PageMediabox(pageNo).ToEnclosingRect().dy - pt.y;

    // A hit lies within about 28 units (the square root of 800) in any direction. An offset of 20
    // by 15 gives 625 and is a hit; 100 by 5 gives 10025 and can only be the fallback, as 5 is
    // below 20. The fallback prefers the smallest vertical distance, then the smallest horizontal
    // one, and counts only when there is no hit at all.
    const PdfsyncPoint* hit = nullptr;
    const PdfsyncPoint* fallback = nullptr;
    int bestDist2 = kPdfsyncMaxHitDist2;
    int fbDx = 0, fbDy = 0;
    for (size_t i = 0; i < points.size(); i++) {
        if (points[i].page != (uint32_t)pageNo) {
            continue;
        }
        int dx = abs(pt.x - ToPageUnits(points[i].x));
        int dy = abs(y - ToPageUnits(points[i].y));
        int d2 = dx * dx + dy * dy;
        if (d2 < bestDist2) {
            hit = &points[i];
            bestDist2 = d2;
        } else if (!hit && dy < kPdfsyncMaxFallbackDy &&
                   (!fallback || dy < fbDy || (dy == fbDy && dx < fbDx))) {
            fallback = &points[i];
            fbDx = dx;
            fbDy = dy;
        }
    }
    const PdfsyncPoint* found = hit ? hit : fallback;
    if (!found) {
        return PDFSYNCERR_NO_SYNC_AT_LOCATION;
    }
    // a click is rare: a plain scan finds the record however the file
    // orders its lines
    const PdfsyncLine* entry = nullptr;
    for (const PdfsyncLine& l : lines) {
        if (l.record == found->record) {
            entry = &l;
            break;
        }
    }
    // Points and lines come from separate rows of the file, so a point may carry a record number
    // that no line has.
    if (ReportIf(!entry)) {
        return PDFSYNCERR_NO_SYNC_AT_LOCATION;
    }
    const char* name = srcfiles.At((int)entry->file);
    if (!IsSafeSourceName(name)) {
        return PDFSYNCERR_UNKNOWN_SOURCEFILE;
    }
    str::ReplaceWithCopy(filename, name);
    *line = (int)entry->line;
    *col = entry->column < 0 ? 0 : entry->column;
    return PDFSYNCERR_SUCCESS;
}

// Appends to records without clearing it, so the caller passes an empty vector. The index must
// have been built before.
int Pdfsync::SourceToRecord(const char* srcfilename, int line, std::vector<size_t>& records) {
    if (!srcfilename) {
        return PDFSYNCERR_INVALID_ARGUMENT;
    }
    // The stored names went through PrependDir as well, so both sides are compared in the same
    // form.
    char* srcfilepath = PrependDir(srcfilename);
    if (!srcfilepath) {
        return PDFSYNCERR_OUTOFMEMORY;
    }
    int isrc = -1;
    for (int i = 0; i < srcfiles.Size() && isrc < 0; i++) {
        if (path::IsSame(srcfilepath, srcfiles.At(i))) {
            isrc = i;
        }
    }
    if (isrc < 0) {
        return PDFSYNCERR_UNKNOWN_SOURCEFILE;
    }
    const PdfsyncFileIndex& range = fileIndex[isrc];
    if (range.start == range.end) {
        return PDFSYNCERR_NORECORD_IN_SOURCEFILE;
    }
    size_t best = (size_t)-1;
    uint32_t bestDist = kPdfsyncMaxLineDist;
    for (size_t i = range.start; i < range.end && i < lines.size(); i++) {
        // A file's range also spans the entries of files opened inside it; those are skipped here.
        if (lines[i].file != (size_t)isrc) {
            continue;
        }
        uint32_t l = lines[i].line;
        uint32_t d = l > (uint32_t)line ? l - (uint32_t)line : (uint32_t)line - l;
        if (d < bestDist) {
            best = i;
            bestDist = d;
            if (d == 0) {
                break;
            }
        }
    }
    if (best == (size_t)-1) {
        return PDFSYNCERR_NORECORD_FOR_THATLINE;
    }
    for (size_t i = best; i < range.end && i < lines.size() && lines[i].line == lines[best].line; i++) {
        records.push_back(lines[i].record);
    }
    return PDFSYNCERR_SUCCESS;
}

int Pdfsync::SourceToDoc(const char* srcfilename, int line, int col, int* page, std::vector<Rect>& rects) {
    (void)col;
    if (RebuildIndexIfNeeded() != PDFSYNCERR_SUCCESS) {
        return PDFSYNCERR_SYNCFILE_CANNOT_BE_OPENED;
    }
    std::vector<size_t> records;
    int ret = SourceToRecord(srcfilename, line, records);
    if (ret != PDFSYNCERR_SUCCESS) {
        return ret;
    }
    rects.clear();
    int firstPage = -1;
    for (const PdfsyncPoint& p : points) {
        bool wanted = false;
        for (size_t r : records) {
            wanted = wanted || r == p.record;
        }
        // The result covers one page: the first wanted point in file order fixes it, and points on
        // other pages are dropped.
        if (!wanted || (firstPage != -1 && firstPage != (int)p.page)) {
            continue;
        }
        firstPage = (int)p.page;
        double h = engine->PageMediabox(firstPage).dy;
        double x = p.x / kScaledPointsPerUnit;
        double y = p.y / kScaledPointsPerUnit;
        // The point is the lower left corner of the marker, turned to count from the top: on a
        // page 800 high, y 690 gives a top edge of 800 - (690 + 10) = 100.
        RectF r((float)x, (float)(h - (y + kPdfsyncMarkSize)), (float)kPdfsyncMarkSize, (float)kPdfsyncMarkSize);
        rects.push_back(r.ToEnclosingRect());
    }
    if (firstPage == -1) {
        return PDFSYNCERR_NOSYNCPOINT_FOR_LINERECORD;
    }
    *page = firstPage;
    return PDFSYNCERR_SUCCESS;
}
