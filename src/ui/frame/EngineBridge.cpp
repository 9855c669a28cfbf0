#include "base/BaseUtil.h"
#include "base/FileKinds.h"
#include "base/StrUtil.h"
#include "engines/EngineCreate.h"
#include "engines/EngineMupdf.h"
#include "ui/frame/EngineBridge.h"

EngineBase* OpenEngineForFile(const char* path, PasswordUI* pwdUI, int renderQuality) {
    return CreateEngineFromFile(path, pwdUI, renderQuality);
}

bool EngineHasUnsavedChanges(EngineBase* engine) {
    return EngineHasUnsavedAnnotations(engine);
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
