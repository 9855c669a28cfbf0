// Reading SyncTeX files through the SyncTeX parser. The parser finds the
// file from an output name: it drops the name's last extension and adds
// ".synctex" (or ".synctex.gz"), so temporary copies are named to match.
#include "base/BaseUtil.h"
#include "base/File.h"
#include "base/Inflate.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "engines/EngineBase.h"
#include "view/SyncTex.h"

#include <synctex_parser.h>

namespace {

// a new temporary file for a copy the parser will read: the unique empty
// file the system made, with ".synctex" in place of its extension; the
// empty file stays as the name's reservation. Caller frees.
char* NewTempSynctexPath() {
    char* reserved = path::GetTempFilePath("stx");
    if (!reserved) {
        return nullptr;
    }
    return str::Join(path::GetPathNoExtTemp(reserved), ".synctex", nullptr);
}

char* CopyToTempFile(const char* path) {
    char* tmp = NewTempSynctexPath();
    if (!tmp || !file::Copy(tmp, path, false)) {
        str::Free(tmp);
        return nullptr;
    }
    logf("CopyToTempFileIfNeeded: copied '%s' to '%s'\n", path, tmp);
    return tmp;
}

bool HasNonAscii(const char* s) {
    for (; *s; s++) {
        if ((unsigned char)*s >= 0x80) {
            return true;
        }
    }
    return false;
}

// "*" stands for a blank and "/" for the folder separator
char* FixSynctexName(const char* name) {
    char* s = str::DupTemp(name);
    for (char* c = s; *c; c++) {
        if (*c == '*') {
            *c = ' ';
        } else if (*c == '/') {
            *c = '\\';
        }
    }
    return s;
}

// the part of name below the folder of syncFilePath (a pointer into name), or
// null when name does not lie inside that folder
const char* NameInsideDir(const char* name, const char* syncFilePath) {
    const char* dir = path::GetDirTemp(syncFilePath);
    size_t n = str::Len(dir);
    if (!str::StartsWithI(name, dir) || !path::IsSep(name[n])) {
        return nullptr;
    }
    return name + n + 1;
}

} // namespace

// The parser reports its problems through these two functions, which would
// print to a console nobody sees: the link wraps them (-Wl,--wrap) so that
// the reports reach the log.
extern "C" int __wrap__synctex_error(const char* reason, ...) {
    va_list args;
    va_start(args, reason);
    SynctexLogv("SyncTeX error: ", reason, args);
    va_end(args);
    return 0;
}

extern "C" int __wrap__synctex_debug(const char* reason, ...) {
    va_list args;
    va_start(args, reason);
    SynctexLogv("SyncTeX: ", reason, args);
    va_end(args);
    return 0;
}

char* UngzipToTempFile(const char* path) {
    ByteSlice compressed = file::ReadFile(path);
    if (!compressed.d) {
        logf("ungzip: file::ReadFile() '%s' failed\n", path);
        return nullptr;
    }
    logf("ungzip: file::ReadFile() did read '%s'\n", path);
    ByteSlice data = UngzipData(compressed);
    free(compressed.d);
    if (!data.d) {
        return nullptr;
    }
    char* tmp = NewTempSynctexPath();
    bool ok = tmp && file::WriteFile(tmp, data);
    free(data.d);
    if (!ok) {
        str::Free(tmp);
        return nullptr;
    }
    return tmp;
}

SyncTex::SyncTex(const char* syncfilename, EngineBase* engine) : Synchronizer(syncfilename, engine) {
    ReportIf(!str::EndsWithI(syncfilename, ".synctex"));
}

SyncTex::~SyncTex() {
    synctex_scanner_free(scanner);
    DeleteTempCopy();
}

void SyncTex::DeleteTempCopy() {
    if (!tempCopy) {
        return;
    }
    file::Remove(tempCopy);
    // the empty file that reserved the name
    char* reserved = str::JoinTemp(path::GetPathNoExtTemp(tempCopy), ".tmp", nullptr);
    file::Remove(reserved);
    str::FreePtr(&tempCopy);
}

synctex_scanner_p SyncTex::OpenScanner(const char* path) {
    return synctex_scanner_new_with_output_file(path, nullptr, 1);
}

int SyncTex::RebuildIndexIfNeeded() {
    if (!IsIndexDiscarded()) {
        logf("SyncTex::RebuildIndexIfNeeded: no need to rebuild\n");
        // a file that could not be inflated stays unread until it changes
        return scanner ? PDFSYNCERR_SUCCESS : PDFSYNCERR_SYNCFILE_NOTFOUND;
    }
    synctex_scanner_free(scanner);
    scanner = nullptr;
    DeleteTempCopy();

    const char* path = syncFilePath;
    scanner = OpenScanner(path);
    if (scanner) {
        logf("synctex_scanner_new_with_output_file: ok for '%s'\n", path);
        MarkIndexWasBuilt();
        return PDFSYNCERR_SUCCESS;
    }
    // the parser opens files by their ANSI names: read a copy under a plain one
    if (HasNonAscii(path) && file::Exists(path)) {
        tempCopy = CopyToTempFile(path);
        if (tempCopy) {
            logf("synctex_scanner_new_with_output_file: retrying with temp copy '%s'\n", tempCopy);
            scanner = OpenScanner(tempCopy);
            if (scanner) {
                logf("synctex_scanner_new_with_output_file: ok for temp copy '%s'\n", tempCopy);
                MarkIndexWasBuilt();
                return PDFSYNCERR_SUCCESS;
            }
            DeleteTempCopy();
        }
    }
    char* gzPath = str::JoinTemp(syncFilePath, ".gz", nullptr);
    if (file::Exists(gzPath)) {
        logf("SyncTex::RebuildIndexIfNeeded: trying to uncompress %s, size: %d\n", gzPath,
             (int)file::GetSize(gzPath));
        tempCopy = UngzipToTempFile(gzPath);
        if (!tempCopy) {
            logf("SyncTex::RebuildIndexIfNeeded: ungzipToFile('%s') failed\n", gzPath);
            // not tried again before the file changes: every query would
            // read and inflate it anew only to fail the same way
            MarkIndexWasBuilt();
            return PDFSYNCERR_SYNCFILE_NOTFOUND;
        }
        logf("SyncTex::RebuildIndexIfNeeded: retrying with uncompressed version '%s' of size %d\n", tempCopy,
             (int)file::GetSize(tempCopy));
        scanner = OpenScanner(tempCopy);
        if (scanner) {
            MarkIndexWasBuilt();
            return PDFSYNCERR_SUCCESS;
        }
        DeleteTempCopy();
    }
    logf("synctex_scanner_new_with_output_file: failed for '%s'\n", syncFilePath);
    return PDFSYNCERR_SYNCFILE_NOTFOUND;
}

int SyncTex::DocToSource(int pageNo, Point pt, char** filename, int* line, int* col) {
    logf("SyncTex::DocToSource: '%s', pageNo: %d\n", syncFilePath, pageNo);
    int ret = RebuildIndexIfNeeded();
    if (ret != PDFSYNCERR_SUCCESS) {
        return ret;
    }
    if (ReportIf(!scanner)) {
        return PDFSYNCERR_SYNCFILE_NOTFOUND;
    }
    if (synctex_edit_query(scanner, pageNo, (float)pt.x, (float)pt.y) <= 0) {
        return PDFSYNCERR_NO_SYNC_AT_LOCATION;
    }
    synctex_node_p node = synctex_scanner_next_result(scanner);
    if (!node) {
        return PDFSYNCERR_NO_SYNC_AT_LOCATION;
    }
    const char* name = synctex_scanner_get_name(scanner, synctex_node_tag(node));
    if (!name) {
        return PDFSYNCERR_UNKNOWN_SOURCEFILE;
    }
    char* src = PrependDir(FixSynctexName(name));
    if (!file::Exists(src)) {
        // older TeX writes names in the system's code page
        char* ansi = AnsiToUtf8(name);
        src = ansi ? str::DupTemp(PrependDir(FixSynctexName(ansi))) : nullptr;
        str::Free(ansi);
        if (!src) {
            return PDFSYNCERR_OUTOFMEMORY;
        }
    }
    if (!IsSafeSourceName(src)) {
        return PDFSYNCERR_UNKNOWN_SOURCEFILE;
    }
    str::ReplaceWithCopy(filename, src);
    *line = synctex_node_line(node);
    *col = synctex_node_column(node);
    if (*line < 0) {
        *line = 0;
    }
    if (*col < 0) {
        *col = 0;
    }
    return PDFSYNCERR_SUCCESS;
}

int SyncTex::SourceToDoc(const char* srcfilename, int line, int col, int* page, std::vector<Rect>& rects) {
    logf("SyncTex::SourceToDoc: '%s', line: %d, col: %d\n", srcfilename, line, col);
    int ret = RebuildIndexIfNeeded();
    if (ret != PDFSYNCERR_SUCCESS) {
        return ret;
    }
    if (ReportIf(!scanner)) {
        return PDFSYNCERR_SYNCFILE_NOTFOUND;
    }
    if (!srcfilename) {
        return PDFSYNCERR_INVALID_ARGUMENT;
    }
    char* name = PrependDir(srcfilename);
    // The parser answers 0 (no result) for a file it has no input of, the
    // same as for a line without boxes: a source the file does not name is
    // told apart by its tag, so that a forward search for another document's
    // source is not taken as this one's.
    char* ansi = nullptr;
    const char* queried = name;
    // Read from a temporary copy, the parser matches relative input names
    // against the temporary folder: a source beside the synchronisation file
    // is then found only by its name relative to that file's folder.
    if (synctex_scanner_get_tag(scanner, name) == 0 && tempCopy) {
        const char* relative = NameInsideDir(name, syncFilePath);
        if (relative && synctex_scanner_get_tag(scanner, relative) != 0) {
            name = str::DupTemp(relative);
            queried = name;
        }
    }
    if (synctex_scanner_get_tag(scanner, name) == 0) {
        ansi = Utf8ToAnsi(name);
        if (!ansi || synctex_scanner_get_tag(scanner, ansi) == 0) {
            str::Free(ansi);
            return PDFSYNCERR_UNKNOWN_SOURCEFILE;
        }
        queried = ansi;
    }
    int n = synctex_display_query(scanner, queried, line, col, 0);
    str::Free(ansi);
    if (n == -1) {
        return PDFSYNCERR_UNKNOWN_SOURCEFILE;
    }
    if (n == 0) {
        return PDFSYNCERR_NOSYNCPOINT_FOR_LINERECORD;
    }
    rects.clear();
    int firstPage = -1;
    int pageCount = engine->PageCount();
    while (synctex_node_p node = synctex_scanner_next_result(scanner)) {
        int p = synctex_node_page(node);
        if (p < 1 || p > pageCount || (firstPage != -1 && p != firstPage)) {
            continue;
        }
        firstPage = p;
        float x = synctex_node_box_visible_h(node);
        float y = synctex_node_box_visible_v(node) - synctex_node_box_visible_height(node);
        float w = synctex_node_box_visible_width(node);
        float h = synctex_node_box_visible_height(node) + synctex_node_box_visible_depth(node);
        rects.push_back(RectF(x, y, w, h).ToEnclosingRect());
    }
    if (firstPage == -1) {
        return PDFSYNCERR_NOSYNCPOINT_FOR_LINERECORD;
    }
    *page = firstPage;
    return PDFSYNCERR_SUCCESS;
}
