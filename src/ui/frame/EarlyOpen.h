// The document named first on the command line starts opening on a thread of
// its own at once, while the frame window is made; the loading thread then
// takes that engine instead of opening the file a second time.
#pragma once

#include "engines/EngineBase.h"

struct PageInfo;

// UI thread, once, before any load starts. path as given on the command line;
// renderQuality as the UI thread read it (ResolveRenderQuality).
void StartEarlyOpen(const char* path, int renderQuality);

// The name the early open gave path (as given, without parameters): the
// normalized name a load of it has, so that start-up's load of the same file
// does not ask the file system for it again (several calls per folder of the
// path under Wine). Null when no open of path is under way. Temporary.
const char* EarlyOpenNameTemp(const char* path);

// UI thread: the early open of path has ended with an engine, so that a load
// of it takes that engine without waiting
bool EarlyOpenReady(const char* path, int renderQuality);

// Any thread (the loading thread): the engine opened early for path, waiting
// for that open to end; else the file opened here, with pwdUI for a
// password. A file the early open failed to open is opened again only when
// it stopped at a password. An early engine is handed out once, with its
// page boxes (the caller's, free()) read by the early open in *pageBoxes;
// null there when the file was opened here. Null when nothing opens it.
EngineBase* OpenEngineForLoad(const char* path, PasswordUI* pwdUI, int renderQuality, PageInfo** pageBoxes);

// What the window asks of a document first, read on the thread that opened
// it: on the UI thread, the outline and title would wait for the first
// render, which holds the document, and the page boxes of a comic read its
// whole archive. The page boxes (free()), or null.
PageInfo* ReadDocumentAhead(EngineBase* engine);
// the outline and title of ReadDocumentAhead alone, for a document opened on
// the UI thread before it is shown (engine may be null)
void ReadOutlineAndTitleAhead(EngineBase* engine);

// UI thread, as start-up ends: an early open nobody took is not wanted; its
// engine is freed now, or by its thread when the open ends.
void DropEarlyOpen();
