/*
 * Decides once what the run may do and keeps the answer in a bit mask and two lists.
 * InitializePolicies picks one of three outcomes: nothing with restrict, everything without a
 * policy file, else what the file grants. After that RestrictPolicies can only take permissions
 * away, and HasPermission reads the mask.
 */
#include "core/Permissions.h"

#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/SettingsText.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"

// RestrictedUse lies outside Perm::All, so this start value grants nothing.
int gPolicyRestrictions = Perm::RestrictedUse;
StrVec gAllowedLinkProtocols;
StrVec gAllowedFileTypes;

// set by the first InitializePolicies: a second one must not widen or
// repeat what the first decided
static bool gPoliciesInitialized = false;

// what is allowed when no policy file exists
static const char* kDefaultLinkProtocols = "http,https,mailto,file";
static const char* kDefaultFileTypes = "audio,video,webpage";

// the keys of the "Policies" section and the bits they grant
static const struct {
    const char* key;
    int perm;
} kPolicyKeys[] = {
    {"InternetAccess", Perm::InternetAccess}, {"DiskAccess", Perm::DiskAccess},
    {"SavePreferences", Perm::SavePreferences}, {"RegistryAccess", Perm::RegistryAccess},
    {"PrinterAccess", Perm::PrinterAccess},   {"CopySelection", Perm::CopySelection},
    {"FullscreenAccess", Perm::FullscreenAccess},
};

// "HTTP; mailto" -> "http", "mailto"
static void SplitPolicyList(StrVec& out, const char* value) {
    if (!value) {
        return;
    }
    // The splitting below edits the text, so it works on a copy and leaves the caller's value
    // alone.
    char* s = str::Dup(value);
    str::ToLowerInPlace(s);
    // Every separator becomes a comma: "http; mailto" turns into "http,,mailto", and the empty
    // piece is dropped by the split.
    str::ReplaceCharsInPlace(s, " \t\r\n:;", ",,,,,,");
    out.Split(s, ",", true);
    str::Free(s);
}

static void ApplyPolicyFile(const char* policyPath) {
    ByteSlice data = file::ReadFile(policyPath);
    SettingsNode* root = data.d ? ParseSettingsText((const char*)data.d) : nullptr;
    if (!root) {
        // fail closed: an unreadable policy file grants nothing
        logf("InitializePolicies: cannot read '%s', nothing is permitted\n", policyPath);
        free(data.d);
        return;
    }
    SettingsNode* policies = root->GetChild("Policies");
    if (!policies) {
        logf("InitializePolicies: no [Policies] in '%s', nothing is permitted\n", policyPath);
    }
    for (size_t i = 0; policies && i < dimof(kPolicyKeys); i++) {
        const char* value = policies->GetValue(kPolicyKeys[i].key);
        // Only a nonzero number grants: "1" does, while "yes" reads as 0 and does not.
        if (value && atoi(value) != 0) {
            gPolicyRestrictions |= kPolicyKeys[i].perm;
        }
    }
    // Comes after the loop because it needs the DiskAccess bit; without that bit both lists stay
    // empty.
    if (policies && (gPolicyRestrictions & Perm::DiskAccess)) {
        SplitPolicyList(gAllowedLinkProtocols, policies->GetValue("LinkProtocols"));
        SplitPolicyList(gAllowedFileTypes, policies->GetValue("SafeFileTypes"));
    }
    delete root;
    free(data.d);
}

void InitializePoliciesFromFile(bool restrict, const char* policyPath) {
    if (ReportIf(gPoliciesInitialized)) {
        return;
    }
    ReportIf(gPolicyRestrictions != Perm::RestrictedUse);
    ReportIf(gAllowedLinkProtocols.Size() != 0 || gAllowedFileTypes.Size() != 0);
    // Set before the early returns, so a restricted start counts as the one initialisation too.
    gPoliciesInitialized = true;
    gPolicyRestrictions = Perm::RestrictedUse;
    gAllowedLinkProtocols.Reset();
    gAllowedFileTypes.Reset();
    if (restrict) {
        return;
    }
    if (!file::Exists(policyPath)) {
        // Replaces the whole mask, so RestrictedUse is not set in this case.
        gPolicyRestrictions = Perm::All;
        gAllowedLinkProtocols.Split(kDefaultLinkProtocols, ",", true);
        gAllowedFileTypes.Split(kDefaultFileTypes, ",", true);
        return;
    }
    ApplyPolicyFile(policyPath);
}

void InitializePolicies(bool restrict) {
    InitializePoliciesFromFile(restrict, path::GetPathInExeDir(kPolicyFileName));
}

void RestrictPolicies(int deniedBits) {
    // From Perm::All, denying DiskAccess (0x2) leaves 0x1fffffd. The two lists are not changed.
    gPolicyRestrictions = (gPolicyRestrictions | Perm::RestrictedUse) & ~deniedBits;
}

bool HasPermission(int mask) {
    // Comparing with mask demands all its bits: 0x6 fails when only 0x2 is granted. A mask of 0 is
    // always granted.
    return (mask & gPolicyRestrictions) == mask;
}

bool CanAccessDisk() {
    return HasPermission(Perm::DiskAccess);
}

void ResetPoliciesForTests() {
    // Without this the next initialisation would be refused as a second one.
    gPoliciesInitialized = false;
    gPolicyRestrictions = Perm::RestrictedUse;
    gAllowedLinkProtocols.Reset();
    gAllowedFileTypes.Reset();
}
