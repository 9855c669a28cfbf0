// The real program's log lines reach a log viewer listening on the logger pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../base/LogPipeListener.h"
#include "../../base/TempFolder.h"
#include "TessaryRun.h"
#include "base/Log.h"

namespace {

// The messages a viewer listening before the start got from a run of
// Tessary.exe with options (one that ends at once, with exit code 1).
std::vector<std::string> RunWithLogViewer(const std::wstring& options) {
    // this process logs too: its lines must not take the one connection
    bool saved = gLogToPipe;
    gLogToPipe = false;
    PipeListener viewer;
    EXPECT_TRUE(viewer.Start());
    TempFolder tmp;
    {
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" " + options);
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.ExitCode(), 1u);
    }
    EXPECT_TRUE(viewer.Join(kConditionTimeoutMs));
    gLogToPipe = saved;
    return viewer.messages;
}

} // namespace

// A viewer that listens before the start gets the program's greeting with
// its name, then its lines as it runs (here a start that ends at once).
TEST(LoggerPipe, AListeningViewerGetsTheProgramsGreetingAndLines) {
    std::vector<std::string> messages = RunWithLogViewer(L"-x");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "app: Tessary\n");
    bool started = false;
    for (const std::string& m : messages) {
        started |= m.rfind("Starting: ", 0) == 0;
    }
    EXPECT_TRUE(started);
}

// Each option the command line names is logged with its index in the option
// list, and an unexpanded "%2" placeholder as skipped: lines a log viewer
// sees although they come before the log file is chosen.
TEST(LoggerPipe, TheCommandLineLogsEachOptionWithItsIndex) {
    std::string all;
    for (const std::string& m : RunWithLogViewer(L"%2 /PAGE 5 -Set-Color-Range a b -x")) {
        all += m;
    }
    for (const char* line : {"ParseFlags: argName: '-appdata', arg: 44\n", "ParseFlags: skipping '%2'\n",
                             "ParseFlags: argName: '/PAGE', arg: 40\n",
                             "ParseFlags: argName: '-Set-Color-Range', arg: 72\n",
                             "ParseFlags: argName: '-x', arg: 23\n"}) {
        EXPECT_NE(all.find(line), std::string::npos) << line << all;
    }
}
