// Walking a folder, optionally with its sub-folders, in range-for style:
//   DirTraverse walk{dir, true, false, true};
//   for (const DirIterEntry* e : walk) { ... e->filePath ... }
// Entries of one folder come in the order the system lists them; sub-folders
// are visited after their parent, so a folder comes before its contents.
// Linked folders (junctions, symbolic links) are listed but not entered, and
// a folder reached twice is walked once, so a link cycle cannot loop.
// An iterator belongs to the thread that made it.
#pragma once

#include "base/StrVec.h"

class DirIter;
class StrQueue;

// a regular file: not a folder, device, temporary, linked or offline entry
bool IsRegularFileAttr(DWORD attrs);
bool IsDirectoryAttr(DWORD attrs);

struct DirTraverse {
    const char* dir = nullptr;
    bool yieldFiles = true;
    bool yieldDirs = false;
    bool recurse = false;

    DirIter begin();
    DirIter end();
};

struct DirIterEntry {
    WIN32_FIND_DATAW* fd = nullptr;
    // in the thread's temporary allocator
    const char* name = nullptr;
    const char* filePath = nullptr;
};

class DirIter {
  public:
    DirIter(DirTraverse* walk, bool finished);
    ~DirIter();
    DirIter(const DirIter&) = delete;
    DirIter& operator=(const DirIter&) = delete;

    // the current entry, null once finished
    const DirIterEntry* operator*() const;
    DirIter& operator++();
    // true for iterators over different walks, or when one is finished
    // and the other is not
    bool operator!=(const DirIter& other) const;
    i64 GetFileSize() const;

  private:
    DirTraverse* walk = nullptr;
    bool didFinish = false;
    // folders still to visit, the last pushed is the next
    StrVec dirsToVisit;
    // identities of the folders already listed
    StrVec visitedDirs;
    char* currDir = nullptr; // C heap
    WCHAR* pattern = nullptr;
    WIN32_FIND_DATAW fd{};
    HANDLE findHandle = nullptr;
    DirIterEntry entry;

    void Next();
    bool StartNextDir();
    bool IsEntryToYield();
    void StopListing();
};

// Walks dir for regular files on a worker thread and appends their full
// paths to queue, then marks it finished. The caller keeps the queue and
// deletes it after the consumer got the sentinel.
void DirTraverseThread(StrQueue* queue, const char* dir, bool recurse);
