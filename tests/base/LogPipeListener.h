// A log viewer: a message-mode server of the logger pipe that collects what
// it receives until the writer closes its end. For the tests of the logger
// and of the program's log reaching a viewer.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/Log.h"

struct PipeListener {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE thread = nullptr;
    std::vector<std::string> messages;

    bool Start() {
        pipe = CreateNamedPipeW(kLogPipeName, PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                1, 0, 64 * 1024, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            return false;
        }
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        // a client can connect only once the server listens
        return thread != nullptr && WaitNamedPipeW(kLogPipeName, 5000);
    }

    static DWORD WINAPI Run(void* arg) {
        PipeListener* self = (PipeListener*)arg;
        // the writer may have connected, and even closed again, before we
        // got here; what it wrote is still in the pipe
        if (!ConnectNamedPipe(self->pipe, nullptr)) {
            DWORD err = GetLastError();
            if (err != ERROR_PIPE_CONNECTED && err != ERROR_NO_DATA) {
                return 1;
            }
        }
        char buf[64 * 1024];
        DWORD n = 0;
        while (ReadFile(self->pipe, buf, sizeof(buf), &n, nullptr)) {
            self->messages.emplace_back(buf, n);
        }
        return 0;
    }

    // Waits up to ms for the reader to see the writer go away; true when it
    // did. A reader still blocked is cancelled, so nothing outlives the test.
    bool Join(DWORD ms = 5000) {
        bool ended = WaitForSingleObject(thread, ms) == WAIT_OBJECT_0;
        if (!ended) {
            CancelSynchronousIo(thread);
            WaitForSingleObject(thread, 5000);
        }
        CloseHandle(thread);
        CloseHandle(pipe);
        return ended;
    }
};
