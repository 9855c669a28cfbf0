/*
 * Checks requested permission bits against one fixed set.
 */
#include "app/Permissions.h"

// every bit the policy knows about
static constexpr int kAllPerms = Perm::InternetAccess | Perm::DiskAccess | Perm::SavePreferences |
                                 Perm::RegistryAccess | Perm::PrinterAccess | Perm::CopySelection |
                                 Perm::FullscreenAccess;

// True when mask has no bit outside kAllPerms; 0 passes too.
bool HasPermission(int mask) {
    return (mask & kAllPerms) == mask;
}
