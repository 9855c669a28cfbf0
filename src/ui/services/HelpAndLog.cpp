// The manual and the log file.
#include "base/BaseUtil.h"
#include "base/DataResource.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/LzsaArchive.h"
#include "base/Path.h"
#include "base/SaveLog.h"
#include "base/StrUtil.h"
#include "core/AppDataDir.h"
#include "core/Permissions.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/services/ClearHistory.h"
#include "ui/services/HelpAndLog.h"

namespace {

// parsed once per run; its names and data point into the resource
DataResourceCache gManualRes;
lzma::SimpleArchive* gManual = nullptr;
// Kept apart from gManual so that a failed attempt is remembered too: later calls return null at
// once instead of locking and parsing again.
bool gManualTried = false;

lzma::SimpleArchive* OpenManualArchive() {
    if (gManualTried) {
        return gManual;
    }
    gManualTried = true;
    if (!LockDataResource(kManualResourceId, &gManualRes)) {
        log("OpenManualAtFile(): LockDataResource() failed\n");
        return nullptr;
    }
    auto archive = new lzma::SimpleArchive();
    if (!lzma::ParseSimpleArchive(gManualRes.data, (size_t)gManualRes.size, archive)) {
        log("OpenManualAtFile: lzma:ParseSimpleArchive() failed\n");
        delete archive;
        return nullptr;
    }
    logf("OpenManualAtFile(): opened manual.dat, %d files\n", archive->filesCount);
    gManual = archive;
    return gManual;
}

// Writes each archive entry below dir and stops at the first one that cannot be unpacked or
// written, leaving the files already written in place. Skipped names do not count as failures, so
// true does not prove that a particular file exists.
bool ExtractFiles(lzma::SimpleArchive* archive, const char* dir) {
    logf("ExtractFiles(): dir '%s'\n", dir);
    dir::CreateAll(dir);
    for (int i = 0; i < archive->filesCount; i++) {
        const char* name = archive->files[i].name;
        // the archive is ours, but its names still must not leave dir
        if (str::Contains(name, "..") || path::IsSep(name[0]) || str::FindChar(name, ':')) {
            logf("ExtractFiles: skipping '%s'\n", name);
            continue;
        }
        // The unpacked data is a heap buffer of its own, released below whether or not the write
        // succeeded.
        char* data = lzma::GetFileDataByIdx(archive, i, nullptr);
        if (!data) {
            log("ExtractFiles: lzma::GetFileDataByIdx() failed\n");
            return false;
        }
        char* path = path::JoinTemp(dir, name);
        // An entry's name may contain subfolders, which must exist before the file is written.
        bool ok = dir::CreateForFile(path);
        if (!ok) {
            logf("ExtractFiles: dir::CreateForFile(%s) failed\n", path);
        } else if (!(ok = file::WriteFile(path, {(u8*)data, archive->files[i].uncompressedSize}))) {
            logf("ExtractFiles: lzma::Write(%s) failed\n", path);
        } else {
            logf("  extracted '%s'\n", path);
        }
        free(data);
        if (!ok) {
            return false;
        }
    }
    return true;
}

} // namespace

// Extraction is skipped when the wanted page is already on disk. Once the folder has been cleared,
// the next call extracts everything again from the archive still held in gManual.
bool OpenManualAtFile(const char* fileName) {
    if (str::IsEmpty(fileName)) {
        return false;
    }
    // Copied because the temporary string must survive the extraction, which makes many temporary
    // strings of its own.
    char* dir = str::Dup(GetCrashInfoDirTemp());
    char* target = path::Join(dir, fileName);
    bool ready = file::Exists(target);
    if (ready) {
        logf("OpenManualAtFile: '%s' already exists\n", target);
    } else {
        lzma::SimpleArchive* archive = OpenManualArchive();
        // The order matters: the archive may be null, and the last check catches a fileName that
        // the archive does not contain or that was skipped.
        ready = archive && archive->filesCount > 0 && ExtractFiles(archive, dir) && file::Exists(target);
    }
    // a file of our own, opened like the log: not through the link policy,
    // which refuses local addresses
    bool ok = ready && HasPermission(Perm::DiskAccess) && !IsPluginMode() && GetShellLauncher()->OpenFile(target);
    str::Free(target);
    str::Free(dir);
    return ok;
}

// Permission is checked before anything is written, so a refused call leaves no log file behind.
bool ShowLogFile() {
    if (!HasPermission(Perm::DiskAccess) || IsPluginMode()) {
        return false;
    }
    char* path = str::Dup(PathInAppDataDir(kLogFileName));
    WriteCurrentLogToFile(path);
    // The file on disk decides whether there is something to open; the write itself reports
    // nothing here.
    bool ok = file::Exists(path) && GetShellLauncher()->OpenFile(path);
    str::Free(path);
    return ok;
}
