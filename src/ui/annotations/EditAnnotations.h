// The annotation editor of a document tab and the tab's selected
// annotation: opening the editor, selecting, deleting and refreshing go
// through here whether they start in the canvas, in a command or in the
// editor. UI thread only.
#pragma once

#include "base/BaseUtil.h"

struct MainWindow;
struct WindowTab;
struct Annotation;
class EngineMupdf;
class EditAnnotationsWindow;

// what gets the keyboard focus when the editor shows an annotation
constexpr int kEditorFocusDefault = 0;
constexpr int kEditorFocusContents = 1;
constexpr int kEditorFocusList = 2;

// Opens (or brings forward) the tab's editor and selects annot (may be
// null). Nothing for a tab whose engine has no annotations.
void ShowEditAnnotationsWindow(WindowTab* tab, Annotation* annot, int focus);
// annot (or null) becomes the tab's selected annotation; the editor, the
// canvas and the toolbar follow
void SetSelectedAnnotation(WindowTab* tab, Annotation* annot, bool preferEdit, int focus);
// The frame came to the front: its tabs' editors, which it owns, go back in
// front of it. The system keeps owned windows above their owner, but some
// hosts raise the activated window alone; this runs once that raise is done.
void KeepAnnotationEditorsAbove(MainWindow* win);
// the editor's title names the tab as it is now (after a rename, Save As)
void UpdateEditAnnotationsWindowTitle(WindowTab* tab);
// Deletes annot from its document and frees it; the previous selection
// stays unless it was annot.
void DeleteAnnotationAndUpdateUI(WindowTab* tab, Annotation* annot);
// the list refilled from the engine; nothing for null
void UpdateAnnotationsList(EditAnnotationsWindow* ew);
// the save buttons enabled exactly while there are unsaved changes
void UpdateAnnotationsSaveButtons(EditAnnotationsWindow* ew);
// annot is still one of the tab's document's annotations: one deleted since
// it was picked is not (its record is freed; the pointer is not followed)
bool IsAnnotationInDocument(WindowTab* tab, Annotation* annot);
// the tab's PDF engine, or null
EngineMupdf* GetEngineMupdfForTab(WindowTab* tab);

// Saves the tab's annotations through the window's saving: into its own
// file, or (toNewFile) into a file the user picks. True when written.
bool SaveAnnotationsFromEditor(WindowTab* tab, bool toNewFile);

// The colour names of the editor's drop-downs and their 0xAARRGGBB values
// (0 for "Transparent"). Any other text is parsed as a colour ("#rrggbb"),
// 0 when it does not parse.
u32 AnnotColorFromName(const char* name);
// the name of exactly that colour, or null
const char* AnnotColorName(u32 argb);
constexpr int kAnnotColorNamesCount = 18;
const char* AnnotColorNameAt(int idx);

// Routes the edit and delete commands and hooks the canvas and the
// creation commands to the editor; once at start-up.
void RegisterAnnotationEditor();
