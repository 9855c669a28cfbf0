#include "ui/frame/StressTesting.h"

#include <atomic>

// read by loading threads too (the password prompt is asked from there)
static std::atomic<bool> gIsStressTesting{false};

bool IsStressTesting() {
    return gIsStressTesting.load();
}

void SetStressTesting(bool on) {
    gIsStressTesting.store(on);
}
