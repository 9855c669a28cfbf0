// Favorites: named bookmarks of pages, kept inside the file-history entry of
// their document. These functions change and read them in the settings; the
// panes, menus and commands call them and then refresh and save. UI thread
// only.
#pragma once

#include "core/SettingsStructs.h"

class StrVec;

// The history entry whose favorites belong to the document at path: the
// entry of that full path (ignoring case); failing that, an entry of the same
// file name whose own file no longer exists (the document was moved). Two
// existing documents of the same name in different folders never share one.
FileState* GetFavoritesFileState(const char* path);
// the favorite of that page number, or null
Favorite* FindFavorite(FileState* fs, int pageNo);
bool HasFavorites();
bool HasFavorite(const char* path, int pageNo);

// Adds (or renames) the favorite of a page of the document at path, creating
// its history entry when there is none. pageLabel is stored only when it is
// not the page number itself. The entry, or null for a null path.
FileState* AddFavorite(const char* path, int pageNo, const char* pageLabel, const char* name);
// Removes the favorite of that page; an entry left without favorites goes
// from the history too when opened files are not remembered. False when
// there was no such favorite.
bool DelFavorite(const char* path, int pageNo);
// removes every favorite of the document (the favorites pane's file item)
bool DelAllFavorites(const char* path);

// "Page %s" or "Name (page %s)" with the label or the number; heap string
char* FavReadableName(Favorite* fav);
// paths of the entries with favorites, empty first, then by file name in
// natural order
void CollectFilesWithFavorites(StrVec& out);
