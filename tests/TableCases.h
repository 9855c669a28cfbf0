// A table of cases in one test, each case run on its own: its name is in
// every failure and in the watchdog's message, its waits share its bound
// (TableCase), and a fatal failure (ASSERT_) ends that case only. The table
// goes on with its next case, so one slow or failing case never hides the
// others.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TestWatchdog.h"

// run: the case's body (a lambda; its ASSERT_s return from it)
template <typename Run>
void RunTableCase(const std::string& name, unsigned long boundMs, Run run) {
    SCOPED_TRACE(name);
    TableCase tableCase(name.c_str(), boundMs);
    run();
    if (tableCase.Expired()) {
        ADD_FAILURE() << "the case ran past its bound of " << boundMs / 1000.0
                      << " s: its waits from then on gave up at once";
    }
}
