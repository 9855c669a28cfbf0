// Choosing the synchronisation file beside a PDF, and the freshness of the
// index built from it.
#include "base/BaseUtil.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "view/Pdfsync.h"
#include "view/SyncTex.h"
#include "view/Synchronizer.h"

#include <stdarg.h>

// Picks the reader for a PDF's synchronisation file and tells that reader when its index is out of
// date. Create makes a Pdfsync or a SyncTex; at each query SyncTex asks IsIndexDiscarded, rebuilds
// on true and calls MarkIndexWasBuilt once done. Freshness rests on the time of statPath against
// syncFileTime, while syncFilePath keeps the name given and supplies the folder for relative
// source names.
Synchronizer::Synchronizer(const char* syncFilePath, EngineBase* engine)
    : syncFilePath(str::Dup(syncFilePath)), engine(engine) {
    statPath = str::Dup(syncFilePath);
    if (!file::Exists(statPath)) {
        char* gz = str::JoinTemp(syncFilePath, ".gz", nullptr);
        if (file::Exists(gz)) {
            str::ReplaceWithCopy(&statPath, gz);
        }
    }
    syncFileTime = file::GetModificationTime(statPath);
}

Synchronizer::~Synchronizer() {
    str::Free(syncFilePath);
    str::Free(statPath);
}

bool Synchronizer::IsIndexDiscarded() {
    if (needsToRebuildIndex) {
        return true;
    }
    FILETIME t = file::GetModificationTime(statPath);
    // A zero time counts as no change, so an index already built stays in use.
    if (t.dwLowDateTime == 0 && t.dwHighDateTime == 0) {
        return false;
    }
    if (CompareFileTime(&t, &syncFileTime) > 0) {
        // Stored before the rebuild, so one change is reported once: the caller must act on this
        // true, as the next call can return false.
        syncFileTime = t;
        return true;
    }
    return false;
}

void Synchronizer::MarkIndexWasBuilt() {
    needsToRebuildIndex = false;
    syncFileTime = file::GetModificationTime(statPath);
}

char* Synchronizer::PrependDir(const char* filename) const {
    if (path::IsAbsolute(filename)) {
        return str::DupTemp(filename);
    }
    return path::JoinTemp(path::GetDirTemp(syncFilePath), filename);
}

void SynctexLogv(const char* prompt, const char* fmt, va_list args) {
    char buf[1024];
    // Longer messages are cut to 1023 characters and the terminator.
    vsnprintf(buf, sizeof(buf), fmt, args);
    logfAlways("%s%s\n", prompt ? prompt : "", buf);
}

void SynctexLogf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    SynctexLogv(nullptr, fmt, args);
    va_end(args);
}

bool IsSafeSourceName(const char* name) {
    for (const char* s = name; s && *s; s++) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // count as control characters.
        if (*s == '"' || (unsigned char)*s < 0x20) {
            return false;
        }
    }
    return name != nullptr;
}

int Synchronizer::Create(const char* pdfPath, EngineBase* engine, Synchronizer** sync) {
    if (!sync || !engine || !pdfPath || !str::EndsWithI(pdfPath, ".pdf")) {
        return PDFSYNCERR_INVALID_ARGUMENT;
    }
    char* base = path::GetPathNoExtTemp(pdfPath);
    char* pdfsync = str::JoinTemp(base, ".pdfsync", nullptr);
    // A ".pdfsync" file wins when SyncTeX files exist too.
    if (file::Exists(pdfsync)) {
        *sync = new Pdfsync(pdfsync, engine);
        return PDFSYNCERR_SUCCESS;
    }
    char* synctex = str::JoinTemp(base, ".synctex", nullptr);
    char* synctexGz = str::JoinTemp(base, ".synctex.gz", nullptr);
    if (file::Exists(synctexGz) || file::Exists(synctex)) {
        *sync = new SyncTex(synctex, engine);
        return PDFSYNCERR_SUCCESS;
    }
    return PDFSYNCERR_SYNCFILE_NOTFOUND;
}
