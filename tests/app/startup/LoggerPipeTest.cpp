// The real program's log lines reach a log viewer listening on the logger pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../base/TempFolder.h"
#include "TessaryRun.h"
#include "base/Log.h"

namespace {

// the logger pipe's server end, as a log viewer makes it, reading every
// message until the writer goes away
struct LogViewer {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE thread = nullptr;
    std::vector<std::string> messages;

    bool Listen() {
        pipe = CreateNamedPipeW(kLogPipeName, PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                1, 0, 64 * 1024, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            return false;
        }
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        return thread != nullptr;
    }
    static DWORD WINAPI Run(void* arg) {
        LogViewer* self = (LogViewer*)arg;
        if (!ConnectNamedPipe(self->pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
            return 1;
        }
        static char buf[64 * 1024];
        DWORD n = 0;
        while (ReadFile(self->pipe, buf, sizeof(buf), &n, nullptr)) {
            self->messages.emplace_back(buf, n);
        }
        return 0;
    }
    // true when the reader saw the writer go away
    bool Join() {
        bool ended = WaitForSingleObject(thread, kConditionTimeoutMs) == WAIT_OBJECT_0;
        if (!ended) {
            // the blocked read ends with the pipe
            CancelSynchronousIo(thread);
            WaitForSingleObject(thread, 5000);
        }
        CloseHandle(thread);
        CloseHandle(pipe);
        return ended;
    }
};

} // namespace

// A viewer that listens before the start gets the program's greeting with
// its name, then its lines as it runs (here a start that ends at once).
TEST(LoggerPipe, AListeningViewerGetsTheProgramsGreetingAndLines) {
    // this process logs too: its lines must not take the one connection
    bool saved = gLogToPipe;
    gLogToPipe = false;
    LogViewer viewer;
    ASSERT_TRUE(viewer.Listen());
    TempFolder tmp;
    {
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -x");
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.ExitCode(), 1u);
    }
    EXPECT_TRUE(viewer.Join());
    gLogToPipe = saved;
    ASSERT_FALSE(viewer.messages.empty());
    EXPECT_EQ(viewer.messages[0], "app: Tessary\n");
    bool started = false;
    for (const std::string& m : viewer.messages) {
        started |= m.rfind("Starting: ", 0) == 0;
    }
    EXPECT_TRUE(started);
}
