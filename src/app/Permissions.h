// What the restriction policy allows. For now every permission is granted;
// the policy file reader replaces HasPermission's body.
#pragma once

namespace Perm {
constexpr int InternetAccess = 1;
constexpr int DiskAccess = 2;
constexpr int SavePreferences = 4;
constexpr int RegistryAccess = 8;
constexpr int PrinterAccess = 16;
constexpr int CopySelection = 32;
constexpr int FullscreenAccess = 64;
} // namespace Perm

// true when every bit of mask is granted
bool HasPermission(int mask);
