// The file history: the documents the viewer opened, most recent first, as
// the settings' FileState records, with the orderings the menus and the home
// page show, the size limit applied before every save, and the short list of
// files closed during this run. UI thread only.
#pragma once

#include "core/SettingsStructs.h"
#include "base/SmallArray.h"

class StrVec;

class FileHistory {
  public:
    // Null: the history is the settings' FileStates of whatever gGlobalPrefs
    // is at the moment, so a reload of the settings never leaves it pointing
    // at freed records. Tests point it at an array of their own.
    SmallArray<FileState*>* states = nullptr;

    void SetStates(SmallArray<FileState*>* states);
    SmallArray<FileState*>* States() const;
    int Count() const;

    FileState* Get(size_t index) const;
    // the last entry with that path ignoring ASCII case, or null
    FileState* Find(const char* path) const;
    // Find, else the last entry with the same file name part; idxOut gets its
    // index when asked
    FileState* FindByName(const char* path, size_t* idxOut = nullptr) const;
    void Append(FileState* fs);
    // takes the entry out keeping the others' order; not freed
    void Remove(FileState* fs);
    // the entry of a loaded document moved (or created) at the top, its open
    // count raised
    FileState* MarkFileLoaded(const char* filePath);
    // false when the path is not in the history
    bool MarkFileInexistent(const char* filePath, bool hide);
    // pinned first (by name), then in history order / by open count;
    // missing entries left out unless pinned. list must be empty.
    void GetByRecency(SmallArray<FileState*>& list) const;
    void GetByFrequency(SmallArray<FileState*>& list) const;
    void Clear(bool keepFavorites);
    // drops what the saved history does not keep (before every save)
    void Purge(bool purgeMore);
};

extern FileHistory gFileHistory;

// the place a document that failed to load drops to
constexpr int kHistoryFailedLoadIdx = 9;
// entries kept at most
constexpr int kFileHistoryMaxEntries = 1000;
// with purgeMore, the first entries kept whatever their open count
constexpr int kFileHistoryKeepFirst = 10;
// with purgeMore, the count of this entry (1-based, by frequency) halved is
// the threshold below which entries go
constexpr int kFileHistoryThresholdEntry = 31;

// files closed since the program started, most recent last
void RememberClosedFile(const char* path);
// the last closed file (heap string, the caller frees), or null
char* PopLastClosedFile();
int ClosedFilesCount();
void FreeClosedFiles();
