// Observes the soft assertions reported while a test runs.
#pragma once

#include <string>

#include "app/DebugReport.h"

struct ReportWatch {
    ReportWatch() {
        debugreport::ResetForTests();
    }
    int Count() const {
        return debugreport::ReportCount();
    }
    std::string Last() const {
        return debugreport::LastCondition();
    }
};
