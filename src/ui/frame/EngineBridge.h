// The few engine services the window side needs beyond EngineBase: opening a
// file, and asking about and saving unsaved annotations. One place, so that
// switching to the engine factory touches one function.
#pragma once

#include "engines/EngineBase.h"

// Any thread; null when no engine opens the file. renderQuality: the level
// the UI thread read from the settings (ResolveRenderQuality).
EngineBase* OpenEngineForFile(const char* path, PasswordUI* pwdUI, int renderQuality);
bool EngineHasUnsavedChanges(EngineBase* engine);
// writes the document with its annotations to path (its own path when null);
// on failure *errorOut (when given) gets a heap message
bool EngineSaveAnnotations(EngineBase* engine, const char* path, char** errorOut);
// a CHM file by name, then content
bool IsChmFile(const char* path);
