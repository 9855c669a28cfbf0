/*
 * Forwards to the engine layer, adding a MuPDF setting held just around an open, a callback that
 * collects a save's error text, and a two-stage file type test.
 */
#include "base/BaseUtil.h"
#include "base/FileKinds.h"
#include "base/StrUtil.h"
#include "engines/EngineCreate.h"
#include "engines/EngineMupdf.h"
#include "ui/frame/EngineBridge.h"

EngineBase* OpenEngineForFile(const char* path, PasswordUI* pwdUI, int renderQuality) {
    // a long PDF opens with its first page; the window reads the rest
    // once that page is on screen (ReadRestOfDocumentAfterPagePainted)
    EngineMupdfSetOpenRestLater(true);
    EngineBase* engine = CreateEngineFromFile(path, pwdUI, renderQuality);
    // Put back even when the open gave null, so the setting does not carry over into later opens.
    EngineMupdfSetOpenRestLater(false);
    return engine;
}

bool EngineHasUnsavedChanges(EngineBase* engine) {
    return EngineHasUnsavedAnnotations(engine);
}

static void StoreSaveError(char** errorOut, const char* msg) {
    // The first message wins, so *errorOut must be null before the save; a null msg is stored as
    // an empty string.
    if (errorOut && !*errorOut) {
        *errorOut = str::Dup(msg ? msg : "");
    }
}

bool EngineSaveAnnotations(EngineBase* engine, const char* path, char** errorOut) {
    auto cb = MkFnCallback(StoreSaveError, errorOut);
    return EngineMupdfSaveUpdated(engine, path, cb);
}

bool IsChmFile(const char* path) {
    if (GuessFileTypeFromName(path) == kindFileChm) {
        return true;
    }
    // Reached only when the name does not say CHM, as for one renamed to book.zip.
    return GuessFileTypeFromFile(path) == kindFileChm;
}
