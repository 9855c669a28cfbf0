#include "base/StartupSteps.h"

#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/SysInfo.h"
#include "base/Timing.h"

namespace {

// enough for every step of one start-up; more are dropped
constexpr int kMaxStartupSteps = 48;

struct StartupStep {
    const char* what;
    double ms;
};

StartupStep gSteps[kMaxStartupSteps];
int gStepCount = 0;
bool gStepsEnded = false;
// the process's age is read from the system once; later steps add the
// performance counter's time since, which asks the system for nothing
double gFirstStepMs = 0;
i64 gFirstStepStamp = 0;

double MsSinceProcessStart() {
    if (gStepCount == 0) {
        gFirstStepMs = GetProcessRunningTimeMs();
        gFirstStepStamp = TimeStampNow();
        return gFirstStepMs;
    }
    return gFirstStepMs + ElapsedMs(gFirstStepStamp);
}

} // namespace

void NoteStartupStep(const char* step) {
    if (gStepsEnded || gStepCount == kMaxStartupSteps) {
        return;
    }
    double ms = MsSinceProcessStart();
    gSteps[gStepCount++] = StartupStep{step, ms};
}

void EndStartupSteps() {
    if (gStepsEnded) {
        return;
    }
    NoteStartupStep("first page painted");
    gStepsEnded = true;
    double prev = 0;
    for (int i = 0; i < gStepCount; i++) {
        logf("startup: %-34s at %7.1f ms (+%.1f)\n", gSteps[i].what, gSteps[i].ms, gSteps[i].ms - prev);
        prev = gSteps[i].ms;
    }
}
