/*
 * Runs the policy setup on small ini files and checks which permissions and which link protocol
 * and file type lists come out. The policies are global state that is set up once: a second
 * InitializePoliciesFromFile only makes a report. So each test calls ResetPoliciesForTests before
 * it initializes and again at its end, to leave nothing to the tests after it. RestrictPolicies
 * can then take permissions away from what was set up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/StrConv.h"
#include "core/Permissions.h"
#include "../base/ReportWatch.h"
#include "../base/TempFolder.h"

namespace {

// Copies the strings into a type that compares by value and that a failed check can print.
std::vector<std::string> Items(const StrVec& v) {
    std::vector<std::string> res;
    for (char* s : v) {
        res.push_back(s);
    }
    return res;
}

using Items_ = std::vector<std::string>;

void WriteText(const std::string& path, const char* text) {
    FILE* f = _wfopen(ToWStrTemp(path.c_str()), L"wb");
    fputs(text, f);
    fclose(f);
}

} // namespace

TEST(Policies, FileTable) {
    // RestrictedUse stands apart because it works the other way round: it is set when use is
    // restricted, and denied only where nothing restricts.
    const int kAllButRestricted = Perm::InternetAccess | Perm::DiskAccess | Perm::SavePreferences |
                                  Perm::RegistryAccess | Perm::PrinterAccess | Perm::CopySelection |
                                  Perm::FullscreenAccess;
    // Bits in neither granted nor denied are not checked. The lists count only with disk access:
    // "internet only" names http and still gets none. List items are lowercased and split, so
    // "Audio:*" gives audio and *. A value grants only as a nonzero number: 2 does, "yes" does
    // not.
    const struct {
        const char* name;
        const char* fileText; // null: no policy file
        bool restrict;
        int granted;
        int denied;
        Items_ protocols;
        Items_ fileTypes;
    } cases[] = {
        {"no file", nullptr, false, kAllButRestricted, Perm::RestrictedUse,
         {"http", "https", "mailto", "file"}, {"audio", "video", "webpage"}},
        {"no file, -restrict", nullptr, true, Perm::RestrictedUse, kAllButRestricted, {}, {}},
        {"internet only", "[Policies]\nInternetAccess = 1\nLinkProtocols = http\n", false,
         Perm::InternetAccess | Perm::RestrictedUse, Perm::DiskAccess | Perm::SavePreferences, {}, {}},
        {"disk with lists", "[Policies]\nDiskAccess=1\nLinkProtocols = HTTP; mailto\nSafeFileTypes=Audio:*\n",
         false, Perm::DiskAccess, Perm::InternetAccess, {"http", "mailto"}, {"audio", "*"}},
        {"zero and junk values", "[Policies]\nPrinterAccess = 0\nCopySelection = yes\nFullscreenAccess = 2\n",
         false, Perm::FullscreenAccess, Perm::PrinterAccess | Perm::CopySelection, {}, {}},
        {"file grants, -restrict denies", "[Policies]\nDiskAccess = 1\nSavePreferences = 1\n", true,
         Perm::RestrictedUse, Perm::DiskAccess | Perm::SavePreferences, {}, {}},
        {"no Policies section", "[Other]\nDiskAccess = 1\n", false, Perm::RestrictedUse, kAllButRestricted, {}, {}},
        // an empty or unreadable file fails closed
        {"empty file", "", false, Perm::RestrictedUse, kAllButRestricted, {}, {}},
        {"binary junk", "\x01\x02\xff\xfe[[[", false, Perm::RestrictedUse, kAllButRestricted, {}, {}},
    };
    TempFolder tmp;
    std::string policyPath = tmp.Utf8(L"tessaryrestrict.ini");
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the case before, so that a case with null text really finds none.
        DeleteFileW(ToWStrTemp(policyPath.c_str()));
        if (c.fileText) {
            WriteText(policyPath, c.fileText);
        }
        ResetPoliciesForTests();
        ReportWatch reports;
        InitializePoliciesFromFile(c.restrict, policyPath.c_str());
        EXPECT_EQ(reports.Count(), 0);
        EXPECT_TRUE(HasPermission(c.granted));
        // HasPermission with several bits is true only if all are granted, so denied bits must be
        // asked for one at a time. The loop relies on RestrictedUse being the highest bit.
        for (int bit = 1; bit <= Perm::RestrictedUse; bit <<= 1) {
            if (c.denied & bit) {
                EXPECT_FALSE(HasPermission(bit)) << "bit " << bit;
            }
        }
        EXPECT_EQ(Items(gAllowedLinkProtocols), c.protocols);
        EXPECT_EQ(Items(gAllowedFileTypes), c.fileTypes);
    }
    ResetPoliciesForTests();
}

TEST(Policies, SecondInitializeReportsAndChangesNothing) {
    TempFolder tmp;
    std::string policyPath = tmp.Utf8(L"tessaryrestrict.ini");
    ResetPoliciesForTests();
    // The file is never written, so the flag alone decides: true denies disk access and leaves the
    // lists empty.
    InitializePoliciesFromFile(true, policyPath.c_str());
    ReportWatch reports;
    // a later call must not widen what -restrict denied, nor duplicate lists
    InitializePoliciesFromFile(false, policyPath.c_str());
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_FALSE(HasPermission(Perm::DiskAccess));
    EXPECT_EQ(gAllowedLinkProtocols.Size(), 0);

    ResetPoliciesForTests();
    InitializePoliciesFromFile(false, policyPath.c_str());
    InitializePoliciesFromFile(false, policyPath.c_str());
    // Four default protocols, not eight: the second call appended nothing.
    EXPECT_EQ(gAllowedLinkProtocols.Size(), 4);
    ResetPoliciesForTests();
}

TEST(Policies, NarrowingForOneRun) {
    TempFolder tmp;
    ResetPoliciesForTests();
    InitializePoliciesFromFile(false, tmp.Utf8(L"none.ini").c_str());
    EXPECT_FALSE(HasPermission(Perm::RestrictedUse));
    // The mask names what to take away; the call also turns RestrictedUse on and leaves the other
    // permissions alone.
    RestrictPolicies(Perm::SavePreferences | Perm::FullscreenAccess);
    EXPECT_TRUE(HasPermission(Perm::RestrictedUse | Perm::DiskAccess));
    EXPECT_FALSE(HasPermission(Perm::SavePreferences));
    // False although disk access is still granted, since one missing bit is enough.
    EXPECT_FALSE(HasPermission(Perm::FullscreenAccess | Perm::DiskAccess));
    EXPECT_TRUE(CanAccessDisk());
    ResetPoliciesForTests();
}
