// The file operations on the shown document: a copy under another name, a
// rename on disk, and writing unsaved PDF annotations into the same or a new
// file, with the history bookkeeping a rename needs. UI thread only.
#pragma once

#include "base/BaseUtil.h"

struct MainWindow;
struct WindowTab;
struct FileState;
class DocController;
class Str;

// false when nothing was saved (no document, no permission, cancelled,
// failed)
bool SaveCurrentFileAs(MainWindow* win);
bool RenameCurrentFile(MainWindow* win);
bool SaveAnnotationsToExistingFile(WindowTab* tab);
bool SaveAnnotationsToNewFile(WindowTab* tab);
// Writes the tab's annotations into its own file. A document the engine
// reads from disk is released for the swap and comes back into the tab
// (then tab->ctrl is a new controller). On failure *err (when given) gets
// a heap message.
bool SaveAnnotationsInPlace(WindowTab* tab, char** err);
// the history entry of oldPath takes newPath; an entry newPath already had
// is merged into it (pinned when either was, open counts added)
void RenameFileInHistory(const char* oldPath, const char* newPath);
// appends the translated description of the document's file type; false
// when there is none (a folder of images)
bool FileTypeDescription(DocController* ctrl, Str& out);
// the same for a path and the engine kind that opened it (null for none)
bool FileTypeDescriptionFor(const char* path, Kind engineKind, Str& out);
// the tab's view, window and outline state into its history entry
void UpdateTabFileDisplayState(WindowTab* tab);
// ShowToc and TocState of fs from the tab (and from the shown outline tree
// when the tab is current)
void SaveTocStateToFileState(WindowTab* tab, FileState* fs);

// Bytes from a document (an embedded file, a download) saved where the
// user says in the save dialog. The name comes from the document and is
// made safe (MakeSafeSuggestedFileName); it is offered in folder when one is
// given. A file that cannot be written is said so. False when cancelled,
// not permitted or not written.
bool SaveDataToFileWithDialog(HWND hwndOwner, const char* suggestedName, ByteSlice data,
                              const char* folder = nullptr);

void ShowSavedAnnotationsNotification(HWND hwndCanvas, const char* path);
// "Saving of '<path>' failed with: '<error>'", naming the file once: where
// the error names it too, it says "the file" there (C heap)
char* FormatSaveFailedMessage(const char* path, const char* error);
void ShowSaveFailedNotification(HWND hwndCanvas, const char* path, const char* error);

// --- seams: the save dialog and the questions (tests answer them)

struct SaveDialogArgs {
    HWND owner = nullptr;
    // "description\1patterns\1..." pairs
    const char* filter = nullptr;
    // a file name or a full path
    const char* suggested = nullptr;
    const char* initialDir = nullptr;
    const char* title = nullptr;
    // without the dot; null for none
    const char* defExt = nullptr;
};
// the chosen path (heap) or null when cancelled; the real one is the
// system's save dialog with an overwrite prompt
extern char* (*gShowSaveDialog)(const SaveDialogArgs& args);
// Yes/No before replacing a file the dialog did not ask about
extern bool (*gConfirmOverwrite)(HWND owner, const char* path);
// a warning the user must acknowledge
extern void (*gShowWarningBox)(HWND owner, const char* msg);
