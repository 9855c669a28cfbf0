#include "toolkit/AppIcon.h"

// the first icon of the resources: the one the shell shows for the file
constexpr int kAppIconId = 1;

int GetAppIconId() {
    return kAppIconId;
}
