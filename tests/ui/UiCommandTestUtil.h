// What the command tests need of the process: the policies as a run
// without a policy file has them.
#pragma once

#include "core/Permissions.h"

inline void EnsureDefaultPolicies() {
    if (gPolicyRestrictions == Perm::RestrictedUse) {
        InitializePoliciesFromFile(false, "C:\\no\\such\\tessaryrestrict.ini");
    }
}
