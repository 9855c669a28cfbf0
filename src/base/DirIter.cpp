#include "base/DirIter.h"

#include "base/Path.h"
#include "base/Process.h"
#include "base/StrConv.h"
#include "base/StrQueue.h"
#include "base/StrTemp.h"
#include "base/TempAllocator.h"
#include "base/Threading.h"

// FILE_ATTRIBUTE_DIRECTORY, DEVICE, TEMPORARY, REPARSE_POINT and OFFLINE
constexpr DWORD kNotRegularFileAttrs = 0x1550;

bool IsRegularFileAttr(DWORD attrs) {
    return (attrs & kNotRegularFileAttrs) == 0;
}

bool IsDirectoryAttr(DWORD attrs) {
    return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DirIter DirTraverse::begin() {
    return DirIter(this, false);
}

DirIter DirTraverse::end() {
    return DirIter(this, true);
}

DirIter::DirIter(DirTraverse* walk, bool finished) : walk(walk), didFinish(finished) {
    dirsToVisit.Append(walk->dir);
    if (!didFinish) {
        Next();
    }
}

DirIter::~DirIter() {
    StopListing();
}

const DirIterEntry* DirIter::operator*() const {
    return didFinish ? nullptr : &entry;
}

DirIter& DirIter::operator++() {
    Next();
    return *this;
}

bool DirIter::operator!=(const DirIter& other) const {
    if (walk != other.walk) {
        return true;
    }
    return didFinish != other.didFinish;
}

i64 DirIter::GetFileSize() const {
    return ((i64)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
}

void DirIter::StopListing() {
    FindCloseSafe(&findHandle);
    str::FreePtr(&pattern);
    str::FreePtr(&currDir);
}

// "volume serial:file index" of an existing folder, or null when it cannot be opened
static char* DirIdentityTemp(const char* dir) {
    HANDLE h = CreateFileW(ToWStrTemp(dir), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (!IsValidHandle(h)) {
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) {
        return nullptr;
    }
    return str::FormatTemp("%x:%x:%x", (unsigned)info.dwVolumeSerialNumber, (unsigned)info.nFileIndexHigh,
                           (unsigned)info.nFileIndexLow);
}

// Starts listing the next folder on the stack that can be listed and was
// not listed before. False when the stack is empty.
bool DirIter::StartNextDir() {
    while (dirsToVisit.Size() > 0) {
        StopListing();
        currDir = str::Dup(dirsToVisit.RemoveAt(dirsToVisit.Size() - 1));
        // a folder reached a second time (through a link the system does not
        // mark) would make the walk endless
        char* id = DirIdentityTemp(currDir);
        if (id && visitedDirs.Contains(id)) {
            continue;
        }
        if (id) {
            visitedDirs.Append(id);
        }
        WCHAR* dirW = ToWStrTemp(currDir);
        pattern = dirW ? path::JoinW(dirW, L"*") : nullptr;
        findHandle = pattern ? FindFirstFileW(pattern, &fd) : nullptr;
        if (IsValidHandle(findHandle)) {
            return true;
        }
        // one unreadable folder does not end the walk
    }
    StopListing();
    return false;
}

// makes fd the current entry; true when it is to be yielded
bool DirIter::IsEntryToYield() {
    DWORD attrs = fd.dwFileAttributes;
    char* name = ToUtf8Temp(fd.cFileName);
    entry.fd = &fd;
    entry.name = name;
    entry.filePath = path::JoinTemp(currDir, name);
    if (IsRegularFileAttr(attrs)) {
        return walk->yieldFiles;
    }
    if (!IsDirectoryAttr(attrs) || str::Eq(name, ".") || str::Eq(name, "..")) {
        return false;
    }
    // linked folders are listed but not entered: they may point back up
    bool isLink = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (walk->recurse && !isLink) {
        dirsToVisit.Append(entry.filePath);
    }
    return walk->yieldDirs;
}

void DirIter::Next() {
    if (didFinish) {
        return;
    }
    for (;;) {
        bool haveEntry = false;
        if (!IsValidHandle(findHandle)) {
            haveEntry = StartNextDir();
            if (!haveEntry) {
                didFinish = true;
                entry = {};
                return;
            }
        } else {
            haveEntry = FindNextFileW(findHandle, &fd);
            if (!haveEntry) {
                StopListing();
                continue;
            }
        }
        if (IsEntryToYield()) {
            return;
        }
    }
}

struct DirTraverseRequest {
    StrQueue* queue;
    char* dir;
    bool recurse;
};

static void DirTraverseWorker(DirTraverseRequest* req) {
    DirTraverse walk{req->dir, true, false, req->recurse};
    for (const DirIterEntry* e : walk) {
        req->queue->Append(e->filePath);
        // the entry's texts are the only temporary memory the walk keeps
        ResetTempAllocator();
    }
    req->queue->MarkFinished();
    str::Free(req->dir);
    delete req;
}

void DirTraverseThread(StrQueue* queue, const char* dir, bool recurse) {
    auto req = new DirTraverseRequest{queue, str::Dup(dir), recurse};
    HANDLE h = StartThread(MkFnCallback(DirTraverseWorker, req));
    if (!h) {
        // the consumer must still get its sentinel
        queue->MarkFinished();
        str::Free(req->dir);
        delete req;
        return;
    }
    CloseHandle(h);
}
