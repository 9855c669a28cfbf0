#include "base/BaseUtil.h"
#include "base/FileKinds.h"
#include "base/StrUtil.h"
#include "engines/EngineMupdf.h"
#include "ui/frame/EngineBridge.h"

EngineBase* OpenEngineForFile(const char* path, PasswordUI* pwdUI) {
    auto* engine = new EngineMupdf();
    if (!engine->Load(path, pwdUI)) {
        delete engine;
        return nullptr;
    }
    return engine;
}

bool EngineHasUnsavedChanges(EngineBase* engine) {
    if (!engine || engine->kind != kindEngineMupdf) {
        return false;
    }
    return ((EngineMupdf*)engine)->HasUnsavedAnnotations();
}

static void StoreSaveError(char** errorOut, const char* msg) {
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
    return GuessFileTypeFromFile(path) == kindFileChm;
}
