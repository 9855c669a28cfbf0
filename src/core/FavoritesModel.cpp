/*
 * Keeps favorites inside the file-history entries and finds, adds, removes and names them.
 * Functions that take a path first go through GetFavoritesFileState, which tries the last position
 * found, then the full path, then a moved file of the same name. Within an entry, a page has one
 * favorite at most as long as they are added here, and AddFavorite keeps them sorted by page.
 * Deleting the last favorite may also delete the entry, so callers must not hold on to it.
 */
#include "core/FavoritesModel.h"

#include <algorithm>

#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"

// the index of the entry found last; only a hint, checked on every use
static size_t gFavCacheIdx = 0;

// the last entry of that file name whose own file is gone
static FileState* FindMovedByName(const char* path, size_t* idxOut) {
    const char* name = path::GetBaseNameNoFree(path);
    FileState* res = nullptr;
    for (int i = 0; i < gFileHistory.Count(); i++) {
        FileState* fs = gFileHistory.Get(i);
        if (!fs->FilePath || !str::EqI(path::GetBaseNameNoFree(fs->FilePath), name)) {
            continue;
        }
        // The disk is asked only after the names match, which spares a file access for the other
        // entries.
        if (!file::Exists(fs->FilePath)) {
            res = fs;
            *idxOut = (size_t)i;
        }
    }
    return res;
}

FileState* GetFavoritesFileState(const char* path) {
    if (!path) {
        return nullptr;
    }
    // The index may be stale after entries moved or went; Get returns null past the end, and the
    // path comparison rejects a different entry.
    FileState* cached = gFileHistory.Get(gFavCacheIdx);
    if (cached && str::Eq(cached->FilePath, path)) {
        return cached;
    }
    FileState* fs = gFileHistory.Find(path);
    size_t idx = 0;
    if (fs) {
        // Find returns only the entry, so its position is looked up here for the next call's hint.
        for (int i = 0; i < gFileHistory.Count(); i++) {
            if (gFileHistory.Get(i) == fs) {
                idx = (size_t)i;
            }
        }
    } else {
        // never the entry of another existing document of the same name
        fs = FindMovedByName(path, &idx);
    }
    if (fs) {
        gFavCacheIdx = idx;
    }
    return fs;
}

Favorite* FindFavorite(FileState* fs, int pageNo) {
    // A null entry is accepted, so callers can pass on the result of GetFavoritesFileState
    // unchecked.
    if (!fs || !fs->Favorites) {
        return nullptr;
    }
    for (Favorite* fav : *fs->Favorites) {
        if (fav->PageNo == pageNo) {
            return fav;
        }
    }
    return nullptr;
}

static bool HasAnyFavorite(FileState* fs) {
    return fs && fs->Favorites && fs->Favorites->len > 0;
}

bool HasFavorites() {
    for (int i = 0; i < gFileHistory.Count(); i++) {
        if (HasAnyFavorite(gFileHistory.Get(i))) {
            return true;
        }
    }
    return false;
}

bool HasFavorite(const char* path, int pageNo) {
    return FindFavorite(GetFavoritesFileState(path), pageNo) != nullptr;
}

FileState* AddFavorite(const char* path, int pageNo, const char* pageLabel, const char* name) {
    if (!path) {
        return nullptr;
    }
    char pageNoText[16];
    snprintf(pageNoText, sizeof(pageNoText), "%d", pageNo);
    // On page 4, the label "iv" is kept but "4" is dropped; FavReadableName then prints the page
    // number instead.
    const char* label = pageLabel && !str::Eq(pageLabel, pageNoText) ? pageLabel : nullptr;

    FileState* fs = GetFavoritesFileState(path);
    if (!fs) {
        fs = NewFileState(path);
        gFileHistory.Append(fs);
    }
    if (!fs->Favorites) {
        fs->Favorites = new SmallArray<Favorite*>();
    }
    Favorite* fav = FindFavorite(fs, pageNo);
    if (fav) {
        // Adding a page again only renames its favorite; the stored label stays.
        str::ReplaceWithCopy(&fav->Name, name);
        return fs;
    }
    fs->Favorites->Append(NewFavorite(pageNo, name, label));
    SmallArray<Favorite*>* favs = fs->Favorites;
    // Sorted after an append, so the list stays in page order whatever order the favorites were
    // added in.
    std::stable_sort(favs->els, favs->els + favs->len,
                     [](const Favorite* a, const Favorite* b) { return a->PageNo < b->PageNo; });
    return fs;
}

// an entry left without favorites is kept only when opened files are
// remembered: otherwise it was only there for its favorites
static void DropEntryIfUnused(FileState* fs) {
    // Without loaded settings the entry is kept.
    if (HasAnyFavorite(fs) || !gGlobalPrefs || gGlobalPrefs->RememberOpenedFiles) {
        return;
    }
    // Remove only takes the pointer out of the list; the record is freed separately, and fs is
    // invalid afterwards.
    gFileHistory.Remove(fs);
    DeleteFileState(fs);
}

bool DelFavorite(const char* path, int pageNo) {
    FileState* fs = GetFavoritesFileState(path);
    Favorite* fav = FindFavorite(fs, pageNo);
    if (!fav) {
        return false;
    }
    // Taken out of the list before it is freed, so the list does not keep a dangling pointer.
    fs->Favorites->Remove(fav);
    DeleteFavorite(fav);
    DropEntryIfUnused(fs);
    return true;
}

bool DelAllFavorites(const char* path) {
    FileState* fs = GetFavoritesFileState(path);
    if (!HasAnyFavorite(fs)) {
        return false;
    }
    for (Favorite* fav : *fs->Favorites) {
        DeleteFavorite(fav);
    }
    // The list must be empty before the next call, which checks its length to decide whether the
    // entry can go.
    fs->Favorites->Reset();
    DropEntryIfUnused(fs);
    return true;
}

char* FavReadableName(Favorite* fav) {
    char pageNoText[16];
    snprintf(pageNoText, sizeof(pageNoText), "%d", fav->PageNo);
    const char* label = fav->PageLabel ? fav->PageLabel : pageNoText;
    if (!fav->Name) {
        // In English, label "iv" gives "Page iv" without a name and "Intro (page iv)" with the
        // name "Intro". A translation must keep exactly one %s.
        return str::Format(GetTranslation("Page %s"), label);
    }
    char* pagePart = str::Format(GetTranslation("(page %s)"), label);
    char* res = str::Format("%s %s", fav->Name, pagePart);
    str::Free(pagePart);
    return res;
}

static bool FavFileNameLess(const char* a, const char* b) {
    if (str::IsEmpty(a) || str::IsEmpty(b)) {
        // Two empty paths compare as equal; returning true for them would break the strict
        // ordering that the sort requires.
        return str::IsEmpty(a) && !str::IsEmpty(b);
    }
    return str::CmpNatural(path::GetBaseNameNoFree(a), path::GetBaseNameNoFree(b)) < 0;
}

void CollectFilesWithFavorites(StrVec& out) {
    // Holds pointers borrowed from the history entries, which must stay alive until the loop at
    // the end is done.
    SmallArray<const char*> paths;
    for (int i = 0; i < gFileHistory.Count(); i++) {
        FileState* fs = gFileHistory.Get(i);
        if (HasAnyFavorite(fs)) {
            paths.Append(fs->FilePath ? fs->FilePath : "");
        }
    }
    // Natural order puts "ch2.pdf" before "ch10.pdf"; equal names keep their history order.
    std::stable_sort(paths.els, paths.els + paths.len, FavFileNameLess);
    for (const char* p : paths) {
        out.Append(p);
    }
}
