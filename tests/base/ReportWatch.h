// Observes the soft assertions reported while a test runs.
#pragma once

#include <string>

#include "core/DebugReport.h"

struct ReportWatch {
    ReportWatch() {
        debugreport::Install();
        debugreport::ResetForTests();
    }
    int Count() const {
        return debugreport::ReportCount();
    }
    std::string Last() const {
        return debugreport::LastCondition();
    }
};
