/*
 * Exercises the registry helpers against the real registry. Each test that needs keys makes a
 * TestRegKey, sets up its data with plain system calls or the helpers, and checks return values,
 * stored data and often the exact log text. Setup and cleanup avoid the helpers under test where a
 * fault in them could hide itself. Access lists, the 32-bit view and deletion with an empty
 * sub-key have tests of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/RegistryUtil.h"
#include "base/StrConv.h"

#include <sddl.h>

#include "LogCapture.h"

// A fresh key HKCU\Software\TessaryTest-<random> for one test, deleted with
// everything below it at the end through the system call alone.
struct TestRegKey {
    std::string key;
    // The destructor deletes below this root, so a test that works elsewhere must change it before
    // creating keys.
    HKEY root = HKEY_CURRENT_USER;
    TestRegKey() {
        // Process id plus performance counter keeps parallel or repeated runs apart. Only the name
        // is made here; the key appears with the first write.
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        char buf[64];
        snprintf(buf, sizeof(buf), "Software\\TessaryTest-%x-%llx", (unsigned)GetCurrentProcessId(),
                 (unsigned long long)t.QuadPart);
        key = buf;
    }
    ~TestRegKey() {
        // Results are ignored, since a test may have created nothing or already removed its key.
        // The second call takes the key itself if the tree delete left it.
        RegDeleteTreeW(root, ToWStrTemp(key.c_str()));
        RegDeleteKeyW(root, ToWStrTemp(key.c_str()));
    }
    std::string Sub(const char* name) const {
        return key + "\\" + name;
    }
    // writes a raw value below the test key with the plain system calls
    void SetRaw(const char* sub, const char* val, DWORD type, const void* data, DWORD cb) const {
        // An assertion that fails here leaves only this function, not the calling test.
        // RegCreateKeyExW also creates missing parents, so a path such as "t\deep" works in one
        // call. A null value name means the key's default value.
        HKEY h;
        ASSERT_EQ(RegCreateKeyExW(root, ToWStrTemp(Sub(sub).c_str()), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(h, ToWStrTemp(val), 0, type, (const BYTE*)data, cb), ERROR_SUCCESS);
        RegCloseKey(h);
    }
    bool HasValue(const char* sub, const char* val, DWORD* typeOut = nullptr, DWORD* cbOut = nullptr) const {
        DWORD type = 0, cb = 0;
        // With no data buffer the call reports only type and size, and RRF_RT_ANY accepts values
        // of every type.
        LSTATUS res = RegGetValueW(root, ToWStrTemp(Sub(sub).c_str()), ToWStrTemp(val), RRF_RT_ANY, &type, nullptr,
                                   &cb);
        // Both outputs are written even when the value is missing, so the returned bool decides
        // whether they mean anything.
        if (typeOut) {
            *typeOut = type;
        }
        if (cbOut) {
            *cbOut = cb;
        }
        return res == ERROR_SUCCESS;
    }
};

TEST(Registry, ReadsValueBytesAsText) {
    TestRegKey k;
    const WCHAR text[] = L"Gr\u00fc\u00dfe";
    k.SetRaw("r", "text", REG_SZ, text, sizeof(text));
    k.SetRaw("r", "empty", REG_SZ, L"", sizeof(WCHAR));
    // A string value with zero bytes, not even a terminator, must read as empty and stay distinct
    // from a missing value, which reads as null.
    k.SetRaw("r", "nodata", REG_SZ, nullptr, 0);
    DWORD dw = 0x00410042; // the bytes 42 00 41 00: "BA"
    k.SetRaw("r", "dword", REG_DWORD, &dw, sizeof(dw));
    // an odd size: the last byte gets a zero high half and a terminator after it
    k.SetRaw("r", "odd", REG_BINARY, "A\0B", 3);
    k.SetRaw("r", nullptr, REG_SZ, L"default", sizeof(L"default"));

    struct Case {
        const char* val;
        const char* expected;
    };
    const Case cases[] = {
        {"text", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"empty", ""},
        {"nodata", ""},
        {"dword", "BA"},
        {"odd", "AB"},
        {nullptr, "default"},
        {"missing", nullptr},
    };
    std::string key = k.Sub("r");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.val ? c.val : "(default)");
        EXPECT_STREQ(ReadRegStrTempNoLog(HKEY_CURRENT_USER, key.c_str(), c.val), c.expected);
    }
    EXPECT_EQ(ReadRegStrTempNoLog(HKEY_CURRENT_USER, k.Sub("missing").c_str(), "text"), nullptr);
    EXPECT_EQ(ReadRegStrTempNoLog(nullptr, key.c_str(), "text"), nullptr);

    // Capture starts only now, so the text compared below holds just the line of the one logged
    // read.
    LogCapture log;
    EXPECT_STREQ(ReadRegStrTemp(HKEY_CURRENT_USER, key.c_str(), "dword"), "BA");
    EXPECT_EQ(log.Text(), "ReadRegStrTemp(HKEY_CURRENT_USER, " + key + ", dword) => 'BA'\n");
    // only under the machine root the 32-bit view is asked too; here the user's value is found
    EXPECT_STREQ(ReadRegStrTempMachineOrUser(key.c_str(), "empty"), "");
    EXPECT_STREQ(ReadRegStrTempMachineOrUserNoLog(key.c_str(), "text"), cases[0].expected);

    DWORD out = 0;
    EXPECT_TRUE(ReadRegDWORD(HKEY_CURRENT_USER, key.c_str(), "dword", &out));
    EXPECT_EQ(out, dw);
    EXPECT_FALSE(ReadRegDWORD(HKEY_CURRENT_USER, key.c_str(), "text", &out)); // longer than 4 bytes
    EXPECT_FALSE(ReadRegDWORD(HKEY_CURRENT_USER, key.c_str(), "odd", &out));  // shorter
    EXPECT_FALSE(ReadRegDWORD(HKEY_CURRENT_USER, key.c_str(), "missing", &out));

    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, key.c_str()));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, k.Sub("missing").c_str()));
}

// what 32-bit installers wrote under the machine root is found from this 64-bit program
TEST(Registry, MachineValueOnlyInThe32BitView) {
    TestRegKey k;
    // Makes the destructor clean up under the machine root as well.
    k.root = HKEY_LOCAL_MACHINE;
    HKEY h;
    // KEY_WOW64_32KEY directs the write to the 32-bit view, where a 32-bit installer would have
    // put the value.
    REGSAM sam32 = KEY_WRITE | KEY_WOW64_32KEY;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, ToWStrTemp(k.key.c_str()), 0, nullptr, 0, sam32, nullptr, &h,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(h, L"v", 0, REG_SZ, (const BYTE*)L"x86", sizeof(L"x86"));
    RegCloseKey(h);
    // With separate views the key is absent here. If it can be opened, both views share one store
    // and the reads below would succeed without any fallback.
    HKEY h64 = nullptr;
    bool seenIn64 = RegOpenKeyExW(HKEY_LOCAL_MACHINE, ToWStrTemp(k.key.c_str()), 0, KEY_READ | KEY_WOW64_64KEY,
                                  &h64) == ERROR_SUCCESS;
    if (h64) {
        RegCloseKey(h64);
    }
    EXPECT_STREQ(ReadRegStrTemp(HKEY_LOCAL_MACHINE, k.key.c_str(), "v"), "x86");
    EXPECT_STREQ(ReadRegStrTempMachineOrUserNoLog(k.key.c_str(), "v"), "x86");
    // The destructor deletes without a view flag, so in this 64-bit program it does not reach the
    // 32-bit view. That copy has to go here.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, ToWStrTemp(k.key.c_str()), KEY_WOW64_32KEY, 0);
    // Skipping comes last so that the reads and the cleanup run in either case; the result is only
    // marked as not proving the fallback.
    if (seenIn64) {
        GTEST_SKIP() << "this Wine prefix has no separate 32-bit registry view";
    }
}

TEST(Registry, WritesCreateKeysAndLog) {
    TestRegKey k;
    // Neither "a" nor "b" exists yet, so the first write has to create both levels.
    std::string key = k.Sub("a\\b");
    LogCapture log;
    EXPECT_TRUE(WriteRegStr(HKEY_CURRENT_USER, key.c_str(), "s", "v\xC3\xA4"));
    EXPECT_TRUE(WriteRegDWORD(HKEY_CURRENT_USER, key.c_str(), "d", 7));
    EXPECT_TRUE(LoggedWriteRegNone(HKEY_CURRENT_USER, key.c_str(), "n"));
    EXPECT_TRUE(WriteRegStr(HKEY_CURRENT_USER, key.c_str(), nullptr, "def"));
    // The whole text is compared, so wording, order and number of lines all matter. A null value
    // name is logged as "(null)".
    EXPECT_EQ(log.Text(), "WriteRegStr(HKEY_CURRENT_USER, " + key + ", s, v\xC3\xA4) ok!\n" +
                              "WriteRegDWORD(HKEY_CURRENT_USER, " + key + ", d, 7) => ok'\n" +
                              "LoggedWriteRegNone(HKEY_CURRENT_USER, " + key + ", n) => '0'\n" +
                              "WriteRegStr(HKEY_CURRENT_USER, " + key + ", (null), def) ok!\n");

    DWORD type = 0, cb = 0;
    ASSERT_TRUE(k.HasValue("a\\b", "s", &type, &cb));
    EXPECT_EQ(type, (DWORD)REG_SZ);
    // The text is three bytes in UTF-8 but two UTF-16 units; with the terminator that makes 3
    // units, or 6 bytes.
    EXPECT_EQ(cb, 3u * sizeof(WCHAR)); // the terminating zero is stored
    EXPECT_STREQ(ReadRegStrTempNoLog(HKEY_CURRENT_USER, key.c_str(), "s"), "v\xC3\xA4");
    EXPECT_STREQ(ReadRegStrTempNoLog(HKEY_CURRENT_USER, key.c_str(), nullptr), "def");
    DWORD d = 0;
    EXPECT_TRUE(ReadRegDWORD(HKEY_CURRENT_USER, key.c_str(), "d", &d));
    EXPECT_EQ(d, 7u);
    ASSERT_TRUE(k.HasValue("a\\b", "n", &type, &cb));
    EXPECT_EQ(type, (DWORD)REG_NONE);
    EXPECT_EQ(cb, 0u);

    EXPECT_TRUE(WriteRegStrNoLog(HKEY_CURRENT_USER, key.c_str(), "s2", "x"));
    EXPECT_TRUE(WriteRegDWORDNoLog(HKEY_CURRENT_USER, key.c_str(), "d2", 9));
    EXPECT_TRUE(CreateRegKey(HKEY_CURRENT_USER, k.Sub("c").c_str()));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, k.Sub("c").c_str()));
}

// A failed write logs the code the registry returned, whatever the thread's
// last error happens to be.
TEST(Registry, FailedWriteLogsTheReturnedCode) {
    TestRegKey k;
    HKEY h;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, ToWStrTemp(k.Sub("vol").c_str()), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
    // a lasting key cannot be created below a volatile one
    std::string key = k.Sub("vol\\lasting");
    LogCapture log;
    // Plants error 13, which the registry does not return here. If the helper logged the thread's
    // last error instead of the returned code, 13 would show up in the log.
    SetLastError(ERROR_INVALID_DATA);
    bool ok = WriteRegStr(HKEY_CURRENT_USER, key.c_str(), "s", "x");
    if (ok) {
        GTEST_SKIP() << "this Wine creates lasting keys below volatile ones";
    }
    // Planted again, because the first write and its logging may have changed the last error.
    SetLastError(ERROR_INVALID_DATA);
    EXPECT_FALSE(WriteRegDWORD(HKEY_CURRENT_USER, key.c_str(), "d", 1));
    std::string text = log.Text();
    std::string code = std::to_string(ERROR_CHILD_MUST_BE_VOLATILE);
    EXPECT_NE(text.find("WriteRegStr(HKEY_CURRENT_USER, " + key + ", s, x) failed with '" + code + "'\n"),
              std::string::npos);
    EXPECT_NE(text.find("WriteRegDWORD(HKEY_CURRENT_USER, " + key + ", d, 1) failed with '" + code + "'\n"),
              std::string::npos);
    // ERROR_CHILD_MUST_BE_VOLATILE is 1021, or 0x3fd. The planted 13 (0xd) must not appear.
    EXPECT_NE(text.find("LogLastError: 0x3fd (" + code + ")"), std::string::npos) << text;
    EXPECT_EQ(text.find("LogLastError: 0xd (13)"), std::string::npos) << text;
}

TEST(Registry, DeletesKeysAndValues) {
    TestRegKey k;
    // The nested key makes the delete below prove that it is recursive, as a plain RegDeleteKeyW
    // refuses a key that has subkeys.
    k.SetRaw("t\\deep", "v", REG_SZ, L"x", sizeof(L"x"));
    k.SetRaw("vals", "v", REG_SZ, L"x", sizeof(L"x"));
    k.SetRaw("vals", "w", REG_SZ, L"x", sizeof(L"x"));
    std::string tree = k.Sub("t");
    std::string vals = k.Sub("vals");

    LogCapture log;
    EXPECT_TRUE(LoggedDeleteRegKey(HKEY_CURRENT_USER, tree.c_str(), false));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, tree.c_str()));
    // already gone: success, the code logged, no error line
    EXPECT_TRUE(LoggedDeleteRegKey(HKEY_CURRENT_USER, tree.c_str(), false));
    EXPECT_TRUE(DeleteRegKey(HKEY_CURRENT_USER, tree.c_str(), false));
    EXPECT_TRUE(LoggedDeleteRegValue(HKEY_CURRENT_USER, vals.c_str(), "v"));
    EXPECT_TRUE(LoggedDeleteRegValue(HKEY_CURRENT_USER, vals.c_str(), "v"));
    // Five deletes ran but four lines are expected, because DeleteRegKey does not log. Code 2 is
    // ERROR_FILE_NOT_FOUND, which the logged variants count as success.
    EXPECT_EQ(log.Text(), "LoggedDeleteRegKey(HKEY_CURRENT_USER, " + tree + ", 0) => 0\n" +
                              "LoggedDeleteRegKey(HKEY_CURRENT_USER, " + tree + ", 0) => 2\n" +
                              "LoggedDeleteRegValue(HKEY_CURRENT_USER, " + vals + ", v) => 0\n" +
                              "LoggedDeleteRegValue(HKEY_CURRENT_USER, " + vals + ", v) => 2\n");
    EXPECT_FALSE(k.HasValue("vals", "v"));

    EXPECT_TRUE(DeleteRegValue(HKEY_CURRENT_USER, vals.c_str(), "w"));
    EXPECT_FALSE(DeleteRegValue(HKEY_CURRENT_USER, vals.c_str(), "w")); // a missing value is a failure here
}

// An empty sub-key would delete everything below the root. The root here is
// the test key itself, so a wrong delete wipes no more than the test's own.
TEST(Registry, EmptySubKeyIsNeverDeleted) {
    TestRegKey k;
    k.SetRaw("keep", "v", REG_SZ, L"x", sizeof(L"x"));
    HKEY root;
    // The assertion matters: without a valid handle to the test key, the deletes below would not
    // be tried on a real root.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ToWStrTemp(k.key.c_str()), 0, KEY_ALL_ACCESS, &root), ERROR_SUCCESS);
    LogCapture log;
    // Empty and null sub-keys are tried on both delete functions, with each value of the flag used
    // at least once.
    EXPECT_FALSE(DeleteRegKey(root, "", false));
    EXPECT_FALSE(DeleteRegKey(root, nullptr, true));
    EXPECT_FALSE(LoggedDeleteRegKey(root, "", true));
    EXPECT_FALSE(LoggedDeleteRegKey(root, nullptr, false));
    EXPECT_EQ(ResetRegKeyAcl(root, ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ResetRegKeyAcl(root, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(root);
    EXPECT_TRUE(k.HasValue("keep", "v"));
    // Code 87 is ERROR_INVALID_PARAMETER. The root is an opened handle and not a predefined one,
    // so RegKeyName has no name for it, and the empty sub-key leaves a gap between the commas.
    EXPECT_NE(log.Text().find("LoggedDeleteRegKey(RegKeyName: unknown key, , 1) => 87\n"), std::string::npos)
        << log.Text();
}

// Turns an access list into SID strings in list order. A null list gives an empty vector, so the
// caller has to check for null itself.
static std::vector<std::string> SidTexts(const ACL* acl) {
    std::vector<std::string> res;
    for (DWORD i = 0; acl && i < acl->AceCount; i++) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        // Other entry types may be laid out differently, so they are not read as
        // ACCESS_ALLOWED_ACE. The placeholder text makes the caller's comparison fail.
        if (!GetAce((ACL*)acl, i, (void**)&ace) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) {
            res.push_back("not an allow entry");
            continue;
        }
        EXPECT_EQ(ace->Mask, (DWORD)KEY_ALL_ACCESS);
        char* s = nullptr;
        // The string comes from the system's local heap and has to be released with LocalFree
        // after it is copied.
        ConvertSidToStringSidA(&ace->SidStart, &s);
        res.push_back(s ? s : "?");
        LocalFree(s);
    }
    return res;
}

// The key gets an explicit list of full control for the user, the
// administrators and SYSTEM: never a null list, which lets everyone write.
TEST(Registry, ResetAclGrantsOnlyUserAdminsAndSystem) {
    TestRegKey k;
    k.SetRaw("locked\\sub", "v", REG_SZ, L"x", sizeof(L"x"));
    std::string key = k.Sub("locked");
    ASSERT_EQ(ResetRegKeyAcl(HKEY_CURRENT_USER, key.c_str()), ERROR_SUCCESS);

    HKEY h;
    // READ_CONTROL is enough to read the access list, so no wider rights are requested.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ToWStrTemp(key.c_str()), 0, READ_CONTROL, &h), ERROR_SUCCESS);
    std::vector<BYTE> sd(4096);
    DWORD sdSize = (DWORD)sd.size();
    LSTATUS res = RegGetKeySecurity(h, DACL_SECURITY_INFORMATION, sd.data(), &sdSize);
    RegCloseKey(h);
    ASSERT_EQ(res, ERROR_SUCCESS);
    BOOL present = FALSE, defaulted = FALSE;
    ACL* dacl = nullptr;
    // dacl points into sd, so the buffer has to stay alive until SidTexts is done. A list can be
    // present and still null, which grants everyone full access, so both conditions are checked.
    ASSERT_TRUE(GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    std::vector<std::string> sids = SidTexts(dacl);

    HANDLE token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // TOKEN_USER is followed by the SID it points to in the same buffer, so buf must hold both and
    // outlive the conversion below.
    BYTE buf[256];
    DWORD cb = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buf, sizeof(buf), &cb));
    CloseHandle(token);
    char* user = nullptr;
    ConvertSidToStringSidA(((TOKEN_USER*)buf)->User.Sid, &user);
    // The order counts, as the vectors are compared element by element: the user, then the
    // administrators group (S-1-5-32-544), then SYSTEM (S-1-5-18).
    std::vector<std::string> expected = {user, "S-1-5-32-544", "S-1-5-18"};
    LocalFree(user);
    EXPECT_EQ(sids, expected);

    // The key still has its subkey "sub", so this also shows that the tree can be deleted under
    // the new access list.
    EXPECT_TRUE(LoggedDeleteRegKey(HKEY_CURRENT_USER, key.c_str(), true));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key.c_str()));
    EXPECT_EQ(ResetRegKeyAcl(HKEY_CURRENT_USER, key.c_str()), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, NamesAndClsids) {
    EXPECT_STREQ(RegKeyName(HKEY_LOCAL_MACHINE), "HKEY_LOCAL_MACHINE");
    EXPECT_STREQ(RegKeyName(HKEY_CURRENT_USER), "HKEY_CURRENT_USER");
    EXPECT_STREQ(RegKeyName(HKEY_CLASSES_ROOT), "HKEY_CLASSES_ROOT");
    // A predefined root outside the known names gives the fallback text, not null, so the result
    // can go straight into a log line.
    EXPECT_STREQ(RegKeyName(HKEY_USERS), "RegKeyName: unknown key");

    GUID g{};
    EXPECT_EQ(ClsidFromUtf8("{00000303-0000-0000-C000-000000000046}", &g), S_OK);
    EXPECT_EQ(g.Data1, 0x303u);
    // Data4 keeps the last two groups as bytes in written order, so its first byte is the C0 of
    // "C000".
    EXPECT_EQ(g.Data4[0], 0xC0);
    EXPECT_NE(ClsidFromUtf8("not a clsid", &g), S_OK);
}
