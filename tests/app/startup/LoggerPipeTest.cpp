// The real program's log lines reach a log viewer listening on the logger pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../base/LogPipeListener.h"
#include "../../base/TempFolder.h"
#include "TessaryRun.h"
#include "base/Log.h"

// A viewer that listens before the start gets the program's greeting with
// its name, then its lines as it runs (here a start that ends at once).
TEST(LoggerPipe, AListeningViewerGetsTheProgramsGreetingAndLines) {
    // this process logs too: its lines must not take the one connection
    bool saved = gLogToPipe;
    gLogToPipe = false;
    PipeListener viewer;
    ASSERT_TRUE(viewer.Start());
    TempFolder tmp;
    {
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -x");
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.ExitCode(), 1u);
    }
    EXPECT_TRUE(viewer.Join(kConditionTimeoutMs));
    gLogToPipe = saved;
    ASSERT_FALSE(viewer.messages.empty());
    EXPECT_EQ(viewer.messages[0], "app: Tessary\n");
    bool started = false;
    for (const std::string& m : viewer.messages) {
        started |= m.rfind("Starting: ", 0) == 0;
    }
    EXPECT_TRUE(started);
}
