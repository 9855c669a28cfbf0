/*
 * Manages the list of remembered documents, kept with the most recently opened first, and a
 * separate stack of files closed during this run. The list itself belongs to the settings unless
 * SetStates supplied another, and the methods fetch it through States(). Opening a file moves its
 * entry to the front, a failed load moves it down and lowers its open count, and Purge trims the
 * list. The sorted views copy pointers only, so they become invalid once entries are deleted.
 */
#include "core/FileHistory.h"

#include <algorithm>

#include "core/GlobalPrefs.h"
#include "base/BaseUtil.h"
#include "base/Path.h"
#include "base/RenderedBitmap.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"

FileHistory gFileHistory;

// The list is borrowed, not copied; passing null goes back to the list in the settings.
void FileHistory::SetStates(SmallArray<FileState*>* newStates) {
    states = newStates;
}

// Looked up on each call and not cached, so a settings object that was replaced is picked up at
// once.
SmallArray<FileState*>* FileHistory::States() const {
    if (states) {
        return states;
    }
    return gGlobalPrefs ? gGlobalPrefs->FileStates : nullptr;
}

int FileHistory::Count() const {
    SmallArray<FileState*>* a = States();
    return a ? (int)a->len : 0;
}

FileState* FileHistory::Get(size_t index) const {
    SmallArray<FileState*>* a = States();
    if (!a || index >= a->len) {
        return nullptr;
    }
    return a->els[index];
}

FileState* FileHistory::Find(const char* path) const {
    SmallArray<FileState*>* a = States();
    if (!a || !path) {
        return nullptr;
    }
    FileState* res = nullptr;
    // The loop runs to the end on purpose of its result: with duplicate paths, the last entry
    // wins.
    for (FileState* fs : *a) {
        if (fs->FilePath && str::EqI(fs->FilePath, path)) {
            res = fs;
        }
    }
    return res;
}

static int IndexOf(SmallArray<FileState*>* a, FileState* fs) {
    for (size_t i = 0; a && i < a->len; i++) {
        if (a->els[i] == fs) {
            return (int)i;
        }
    }
    return -1;
}

// A full path match comes first; otherwise the last entry with the same base name is taken,
// whether or not its own file still exists. idxOut is written only when an entry is found.
FileState* FileHistory::FindByName(const char* path, size_t* idxOut) const {
    SmallArray<FileState*>* a = States();
    if (!a || !path) {
        return nullptr;
    }
    FileState* res = Find(path);
    if (!res) {
        const char* name = path::GetBaseNameNoFree(path);
        for (FileState* fs : *a) {
            if (fs->FilePath && str::EqI(path::GetBaseNameNoFree(fs->FilePath), name)) {
                res = fs;
            }
        }
    }
    if (res && idxOut) {
        *idxOut = (size_t)IndexOf(a, res);
    }
    return res;
}

void FileHistory::Append(FileState* fs) {
    SmallArray<FileState*>* a = States();
    // ReportIf returns its condition, so an entry without a path is reported and refused; path
    // lookups could not find it.
    if (ReportIf(!fs->FilePath) || !a) {
        return;
    }
    a->Append(fs);
}

// Does not free the entry: the caller reinserts or deletes it.
void FileHistory::Remove(FileState* fs) {
    SmallArray<FileState*>* a = States();
    int idx = IndexOf(a, fs);
    if (idx >= 0) {
        a->RemoveAt((size_t)idx);
    }
}

FileState* FileHistory::MarkFileLoaded(const char* filePath) {
    SmallArray<FileState*>* a = States();
    if (ReportIf(!filePath) || !a) {
        return nullptr;
    }
    FileState* fs = Find(filePath);
    if (fs) {
        // Taken out before the insertion at the front, or the entry would be in the list twice.
        Remove(fs);
        fs->IsMissing = false;
    } else {
        fs = NewFileState(filePath);
        fs->UseDefaultState = true;
    }
    // The front position records the recency: GetByRecency sorts by index and looks at no time
    // stamp.
    a->InsertAt(0, fs);
    fs->OpenCount++;
    return fs;
}

// With hide, the entry goes to the end and is marked missing, which leaves it out of the sorted
// views unless it is pinned.
bool FileHistory::MarkFileInexistent(const char* filePath, bool hide) {
    SmallArray<FileState*>* a = States();
    FileState* fs = Find(filePath);
    if (!fs) {
        return false;
    }
    int idx = IndexOf(a, fs);
    int len = (int)a->len;
    // the tenth place, or the last one in a shorter history: an entry is
    // only ever moved down, never past the end
    int target = hide ? len - 1 : std::min(kHistoryFailedLoadIdx, len - 1);
    if (idx < target) {
        a->RemoveAt((size_t)idx);
        // After the removal the list has len - 1 entries, so a target of len - 1 is exactly the
        // end.
        a->InsertAt((size_t)target, fs);
    }
    delete fs->thumbnail;
    fs->thumbnail = nullptr;
    fs->IsMissing = hide;
    // Quarters the count, so 10 becomes 2 and the file loses rank in GetByFrequency.
    fs->OpenCount >>= 2;
    return true;
}

namespace {

struct Ranked {
    FileState* fs;
    int index; // position in the history: the final tie-break
};

// Pinned entries come first, sorted by file name. Two unpinned entries give 0, which leaves their
// order to the caller's own rule.
int CmpPinnedByName(const Ranked& a, const Ranked& b) {
    if (a.fs->IsPinned != b.fs->IsPinned) {
        return a.fs->IsPinned ? -1 : 1;
    }
    if (a.fs->IsPinned) {
        const char* na = path::GetBaseNameNoFree(a.fs->FilePath ? a.fs->FilePath : "");
        const char* nb = path::GetBaseNameNoFree(b.fs->FilePath ? b.fs->FilePath : "");
        return str::CmpNatural(na, nb);
    }
    return 0;
}

// the entries shown (not missing, or pinned) sorted by less, which ends in
// the history position so that the order is stable
template <typename Less>
void GetShownSorted(SmallArray<FileState*>* a, SmallArray<FileState*>& list, Less less) {
    if (ReportIf(list.len > 0)) {
        return;
    }
    SmallArray<Ranked> ranked;
    for (size_t i = 0; a && i < a->len; i++) {
        FileState* fs = a->els[i];
        if (!fs->IsMissing || fs->IsPinned) {
            ranked.Append(Ranked{fs, (int)i});
        }
    }
    std::sort(ranked.els, ranked.els + ranked.len, less);
    for (const Ranked& r : ranked) {
        list.Append(r.fs);
    }
}

} // namespace

void FileHistory::GetByRecency(SmallArray<FileState*>& list) const {
    GetShownSorted(States(), list, [](const Ranked& a, const Ranked& b) {
        int c = CmpPinnedByName(a, b);
        return c != 0 ? c < 0 : a.index < b.index;
    });
}

void FileHistory::GetByFrequency(SmallArray<FileState*>& list) const {
    GetShownSorted(States(), list, [](const Ranked& a, const Ranked& b) {
        int c = CmpPinnedByName(a, b);
        if (c != 0) {
            return c < 0;
        }
        // Two pinned entries of the same name skip the open count and go straight to the history
        // position.
        if (!a.fs->IsPinned && a.fs->OpenCount != b.fs->OpenCount) {
            return a.fs->OpenCount > b.fs->OpenCount;
        }
        return a.index < b.index;
    });
}

static bool HasFavoritesIn(FileState* fs) {
    return fs->Favorites && fs->Favorites->len > 0;
}

// Frees the entries that are not kept. The list object stays the same and only its contents are
// replaced, so pointers to the list remain valid.
void FileHistory::Clear(bool keepFavorites) {
    SmallArray<FileState*>* a = States();
    if (!a) {
        return;
    }
    SmallArray<FileState*> kept;
    for (FileState* fs : *a) {
        if (keepFavorites && HasFavoritesIn(fs)) {
            fs->OpenCount = 0;
            kept.Append(fs);
        } else {
            DeleteFileState(fs);
        }
    }
    *a = kept;
}

void FileHistory::Purge(bool purgeMore) {
    SmallArray<FileState*>* a = States();
    if (!a) {
        return;
    }
    int threshold = 0;
    if (purgeMore) {
        SmallArray<FileState*> byFrequency;
        GetByFrequency(byFrequency);
        if ((int)byFrequency.len >= kFileHistoryThresholdEntry) {
            // If the entry at that rank was opened 9 times, the threshold is 4 and files opened 3
            // times or less may go. In a shorter list it stays 0, which no count of 0 or more
            // falls below.
            threshold = byFrequency[kFileHistoryThresholdEntry - 1]->OpenCount / 2;
        }
    }
    // Runs backwards, because a removal shifts only the entries behind it, which were already
    // handled; pos thus stays the original position, counted from 1.
    for (int idx = (int)a->len - 1; idx >= 0; idx--) {
        FileState* fs = a->els[idx];
        int pos = idx + 1;
        // Pinned entries, those with a stored key and those with favorites are kept whatever their
        // position, so the list can stay longer than the maximum.
        if (fs->IsPinned || !str::IsEmpty(fs->DecryptionKey) || HasFavoritesIn(fs)) {
            continue;
        }
        bool drop;
        if (fs->IsMissing) {
            // A missing file goes more easily than an existing one: having only default settings
            // is enough.
            drop = purgeMore || fs->UseDefaultState || pos > kFileHistoryMaxEntries;
        } else {
            // An existing file within the maximum goes only in the stricter purge, and only if it
            // is rarely opened and beyond the first places.
            drop = pos > kFileHistoryMaxEntries ||
                   (purgeMore && fs->OpenCount < threshold && pos > kFileHistoryKeepFirst);
        }
        if (drop) {
            a->RemoveAt((size_t)idx);
            DeleteFileState(fs);
        }
    }
}

// --- files closed during this run

static StrVec* gClosedFiles = nullptr;

void RememberClosedFile(const char* path) {
    if (str::IsEmpty(path) || str::IsWhitespaceOnly(path)) {
        return;
    }
    if (!gClosedFiles) {
        gClosedFiles = new StrVec();
    }
    // Paths are not made unique, so a file closed twice can be reopened twice.
    gClosedFiles->Append(path);
}

// Returns the most recently closed file first and removes it from the list. The caller frees the
// copy; null means that none is left.
char* PopLastClosedFile() {
    if (!gClosedFiles || gClosedFiles->Size() == 0) {
        return nullptr;
    }
    return str::Dup(gClosedFiles->RemoveAt(gClosedFiles->Size() - 1));
}

int ClosedFilesCount() {
    return gClosedFiles ? gClosedFiles->Size() : 0;
}

void FreeClosedFiles() {
    delete gClosedFiles;
    // Reset to null so that RememberClosedFile can start a new list afterwards.
    gClosedFiles = nullptr;
}
