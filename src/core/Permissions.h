// Restriction policies: what an administrator allows the viewer to do,
// read once at start-up from "tessaryrestrict.ini" beside the executable
// and narrowed further for one run (plugin mode, stress test). Every
// feature that reaches the Internet, the disk, the printer, the clipboard,
// the registry, the settings file or full screen asks HasPermission first.
#pragma once

#include "base/StrVec.h"

namespace Perm {
constexpr int InternetAccess = 0x1;
constexpr int DiskAccess = 0x2;
constexpr int SavePreferences = 0x4;
constexpr int RegistryAccess = 0x8;
constexpr int PrinterAccess = 0x10;
constexpr int CopySelection = 0x20;
constexpr int FullscreenAccess = 0x40;
// set whenever the policies come from a file or were narrowed
constexpr int RestrictedUse = 0x1000000;
// every permission, as granted when there is no policy file
constexpr int All = 0xffffff;
} // namespace Perm

// the policy file's name, in the executable's folder
constexpr const char* kPolicyFileName = "tessaryrestrict.ini";

// granted permission bits; RestrictedUse alone (nothing granted) until
// InitializePolicies
extern int gPolicyRestrictions;
// URL schemes that links may open (lower case)
extern StrVec gAllowedLinkProtocols;
// perceived file types the shell may open ("*" allows all)
extern StrVec gAllowedFileTypes;

// Once, at start-up. restrict (the -restrict option) denies everything.
void InitializePolicies(bool restrict);
// the same with the policy file at policyPath (tests, and the above)
void InitializePoliciesFromFile(bool restrict, const char* policyPath);
// denies the given bits for the rest of the run
void RestrictPolicies(int deniedBits);
// true when every bit of mask is granted
bool HasPermission(int mask);
bool CanAccessDisk();
// back to the start-up state, so tests can initialise again
void ResetPoliciesForTests();
