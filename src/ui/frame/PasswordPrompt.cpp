#include "base/BaseUtil.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "ui/frame/PasswordPrompt.h"

namespace {

struct PromptCall {
    PasswordPromptArgs* args;
    char* result;
    HANDLE done;
};

void AskPasswordTask(PromptCall* call) {
    call->result = AskPasswordOnUiThread(call->args);
    SetEvent(call->done);
}

} // namespace

char* RunPasswordPromptOnUiThread(PasswordPromptArgs* args) {
    if (IsMainThread()) {
        return AskPasswordOnUiThread(args);
    }
    PromptCall call{args, nullptr, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    if (!call.done) {
        return nullptr;
    }
    if (!uitask::Post(MkFnCallback(AskPasswordTask, &call), "TaskAskPassword")) {
        CloseHandle(call.done);
        return nullptr;
    }
    // The UI thread never waits for a loading thread, so this ends when the
    // user answers; at exit the process ends with the thread still here.
    WaitForSingleObject(call.done, INFINITE);
    CloseHandle(call.done);
    return call.result;
}
