/*
 * Opens the archive embedded in the executable and answers questions about its entries.
 * OpenEmbeddedFilesArchive locks the resource, parses it into gArchive and sets gArchiveOpen;
 * later calls return at once. The size and name queries open it themselves without showing errors,
 * while GetEmbeddedFilesArchive gives null until some call has opened it.
 */
#include "app/installer/InstallerPayload.h"

#include "core/Translations.h"
#include "app/installer/InstallerRegistry.h"
#include "app/startup/Flags.h"
#include "base/DataResource.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"

constexpr int kPayloadResourceId = 1;

static lzma::SimpleArchive gArchive{};
static bool gArchiveOpen = false;

// With gCli still null the message box is shown. Only the title is translated; msg appears as
// passed.
void ShowOrLogError(const char* msg) {
    if (gCli && gCli->silent) {
        logf("%s\n", msg);
        return;
    }
    MessageBoxW(nullptr, ToWStrTemp(msg), ToWStrTemp(GetTranslation("Error")), MB_OK | MessageBoxRtlFlags());
}

bool OpenEmbeddedFilesArchive(bool showErrors) {
    if (gArchiveOpen) {
        log("OpenEmbeddedFilesArchive: already opened\n");
        return true;
    }
    static DataResourceCache cache;
    if (!LockDataResource(kPayloadResourceId, &cache)) {
        if (showErrors) {
            ShowOrLogError("No embedded files");
        }
        return false;
    }
    if (!lzma::ParseSimpleArchive(cache.data, (size_t)cache.size, &gArchive)) {
        // Zero entries after a failed parse; gArchiveOpen stays false, so the next call tries
        // again.
        gArchive.filesCount = 0;
        if (showErrors) {
            ShowOrLogError("Embedded lzsa archive is corrupted");
        }
        return false;
    }
    gArchiveOpen = true;
    log("OpenEmbeddedFilesArchive: opened archive\n");
    return true;
}

const lzma::SimpleArchive* GetEmbeddedFilesArchive() {
    return gArchiveOpen ? &gArchive : nullptr;
}

unsigned GetLibmupdfSizeFromPayload() {
    if (!OpenEmbeddedFilesArchive(false)) {
        return 0;
    }
    for (int i = 0; i < gArchive.filesCount; i++) {
        if (str::EqI(gArchive.files[i].name, "libmupdf.dll")) {
            return gArchive.files[i].uncompressedSize;
        }
    }
    return 0;
}

// Rejects names that could lead out of the folder they are joined to: "..\a.dll" fails at the
// backslash, "C:a.dll" at the colon, while "a..dll" passes.
bool IsPlainFileName(const char* name) {
    if (str::IsEmpty(name) || str::Eq(name, ".") || str::Eq(name, "..")) {
        return false;
    }
    for (const char* s = name; *s; s++) {
        if (path::IsSep(*s) || *s == ':') {
            return false;
        }
    }
    return true;
}

void GetInstalledFileNames(StrVec& names) {
    names.Append(kInstalledExeName);
    if (!OpenEmbeddedFilesArchive(false)) {
        return;
    }
    for (int i = 0; i < gArchive.filesCount; i++) {
        const char* name = gArchive.files[i].name;
        // Our executable is already first in the list, so an entry of that name, in whatever case,
        // would be a duplicate.
        if (IsPlainFileName(name) && !str::EqI(name, kInstalledExeName)) {
            names.Append(name);
        }
    }
}
