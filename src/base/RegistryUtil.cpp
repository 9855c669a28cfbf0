/*
 * Reads, writes, creates and deletes registry keys and values by UTF-8 names, which are converted
 * to UTF-16 for the Windows calls. Text reads go through ReadRegValueW, and ReadRegStrTempNoLog
 * decides which registry views to try. For writing and for deleting keys, a logging and a silent
 * function share one worker that returns the registry's code, so both act alike. Deleting a key
 * can first replace its access list through ResetRegKeyAcl, which builds the new list from three
 * SIDs allocated on the heap.
 */
#include "base/RegistryUtil.h"

#include <objbase.h>
#include <shlwapi.h>

#include "base/Log.h"
#include "base/StrConv.h"
#include "base/SysInfo.h"

const char* RegKeyName(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE) {
        return "HKEY_LOCAL_MACHINE";
    }
    if (root == HKEY_CURRENT_USER) {
        return "HKEY_CURRENT_USER";
    }
    if (root == HKEY_CLASSES_ROOT) {
        return "HKEY_CLASSES_ROOT";
    }
    // Any other root, null included, still gives a text, so callers can pass the result straight
    // to a %s in a log line.
    return "RegKeyName: unknown key";
}

static bool IsEmptyKeyName(const char* keyName) {
    return !keyName || !*keyName;
}

// Reads one value in one registry view into a zeroed heap buffer that has a
// whole zero WCHAR after the data, whatever the data's size. Returns the
// registry's code; *out is set only on success.
static LSTATUS ReadRegValueW(HKEY root, const WCHAR* keyW, const WCHAR* valW, REGSAM access, WCHAR** out) {
    HKEY key = nullptr;
    LSTATUS res = RegOpenKeyExW(root, keyW, 0, access, &key);
    if (res != ERROR_SUCCESS) {
        return res;
    }
    DWORD cb = 0;
    // Without a buffer this only asks for the size of the data in bytes.
    res = RegQueryValueExW(key, valW, nullptr, nullptr, nullptr, &cb);
    if (res == ERROR_SUCCESS) {
        // an odd size leaves half a WCHAR: one more keeps the terminator whole
        size_t cch = cb / 2 + 1 + (cb & 1);
        // 6 bytes of data give 3 + 1 + 0 = 4 WCHARs and 5 bytes give 2 + 1 + 1 = 4; in both cases
        // the last WCHAR stays zero from calloc. This matters because registry strings may be
        // stored without a terminator.
        WCHAR* buf = (WCHAR*)calloc(cch, sizeof(WCHAR));
        if (!buf) {
            res = ERROR_OUTOFMEMORY;
        } else {
            // cb still holds the size from the first query and limits this one. If the value has
            // grown in between, the call fails with ERROR_MORE_DATA and the buffer is freed.
            res = RegQueryValueExW(key, valW, nullptr, nullptr, (BYTE*)buf, &cb);
            if (res == ERROR_SUCCESS) {
                *out = buf;
            } else {
                free(buf);
            }
        }
    }
    RegCloseKey(key);
    return res;
}

// The value's type is not checked, and a REG_EXPAND_SZ text comes back with its variables
// unexpanded.
char* ReadRegStrTempNoLog(HKEY root, const char* keyName, const char* valName) {
    if (!root) {
        return nullptr;
    }
    const WCHAR* keyW = ToWStrTemp(keyName);
    const WCHAR* valW = ToWStrTemp(valName);
    WCHAR* val = nullptr;
    LSTATUS res = ReadRegValueW(root, keyW, valW, KEY_READ, &val);
    // a 64-bit process does not see what 32-bit installers wrote to the
    // machine's 32-bit view
    if (res == ERROR_FILE_NOT_FOUND && root == HKEY_LOCAL_MACHINE) {
        // The code of this second attempt is not needed: val stays null unless a read succeeded,
        // and that is what is tested next.
        ReadRegValueW(root, keyW, valW, KEY_READ | KEY_WOW64_32KEY, &val);
    }
    if (!val) {
        return nullptr;
    }
    char* s = ToUtf8Temp(val);
    free(val);
    return s;
}

char* ReadRegStrTemp(HKEY root, const char* keyName, const char* valName) {
    char* res = ReadRegStrTempNoLog(root, keyName, valName);
    logf("ReadRegStrTemp(%s, %s, %s) => '%s'\n", RegKeyName(root), keyName, valName, res);
    return res;
}

char* ReadRegStrTempMachineOrUser(const char* keyName, const char* valName) {
    char* res = ReadRegStrTemp(HKEY_LOCAL_MACHINE, keyName, valName);
    if (!res) {
        // The user's value is asked for only when the machine's could not be read.
        res = ReadRegStrTemp(HKEY_CURRENT_USER, keyName, valName);
    }
    return res;
}

char* ReadRegStrTempMachineOrUserNoLog(const char* keyName, const char* valName) {
    char* res = ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, keyName, valName);
    if (!res) {
        res = ReadRegStrTempNoLog(HKEY_CURRENT_USER, keyName, valName);
    }
    return res;
}

bool ReadRegDWORD(HKEY root, const char* keyName, const char* valName, DWORD* valueOut) {
    DWORD cb = sizeof(DWORD);
    LSTATUS res = SHGetValueW(root, ToWStrTemp(keyName), ToWStrTemp(valName), nullptr, valueOut, &cb);
    // The type is not asked for, so any value of exactly four bytes passes. A shorter one can
    // leave *valueOut partly written, so use it only after true.
    return res == ERROR_SUCCESS && cb == sizeof(DWORD);
}

bool RegKeyExists(HKEY root, const char* keyName) {
    HKEY key = nullptr;
    LSTATUS res = RegOpenKeyW(root, ToWStrTemp(keyName), &key);
    if (res == ERROR_SUCCESS) {
        RegCloseKey(key);
        return true;
    }
    // Being refused access counts as proof that the key is there.
    return res == ERROR_ACCESS_DENIED;
}

static LSTATUS SetRegStr(HKEY root, const char* keyName, const char* valName, const char* value) {
    const WCHAR* valueW = ToWStrTemp(value ? value : "");
    // The size is in bytes and includes the terminating zero: "ab" gives (2 + 1) * 2 = 6.
    DWORD cb = (DWORD)((wcslen(valueW) + 1) * sizeof(WCHAR));
    // SHSetValueW creates the key when it does not exist yet, so callers need not call
    // CreateRegKey first.
    return SHSetValueW(root, ToWStrTemp(keyName), ToWStrTemp(valName), REG_SZ, valueW, cb);
}

static LSTATUS SetRegDWORD(HKEY root, const char* keyName, const char* valName, DWORD value) {
    return SHSetValueW(root, ToWStrTemp(keyName), ToWStrTemp(valName), REG_DWORD, &value, sizeof(value));
}

bool WriteRegStrNoLog(HKEY root, const char* keyName, const char* valName, const char* value) {
    return SetRegStr(root, keyName, valName, value) == ERROR_SUCCESS;
}

bool WriteRegDWORDNoLog(HKEY root, const char* keyName, const char* valName, DWORD value) {
    return SetRegDWORD(root, keyName, valName, value) == ERROR_SUCCESS;
}

// Registry calls return their error instead of setting the thread's last
// error, so the failure lines log the returned code.
bool WriteRegStr(HKEY root, const char* keyName, const char* valName, const char* value) {
    LSTATUS res = SetRegStr(root, keyName, valName, value);
    const char* rootName = RegKeyName(root);
    if (res == ERROR_SUCCESS) {
        logf("WriteRegStr(%s, %s, %s, %s) ok!\n", rootName, keyName, valName, value);
        return true;
    }
    logf("WriteRegStr(%s, %s, %s, %s) failed with '%d'\n", rootName, keyName, valName, value, (int)res);
    LogLastError((DWORD)res);
    return false;
}

bool WriteRegDWORD(HKEY root, const char* keyName, const char* valName, DWORD value) {
    LSTATUS res = SetRegDWORD(root, keyName, valName, value);
    const char* rootName = RegKeyName(root);
    if (res == ERROR_SUCCESS) {
        logf("WriteRegDWORD(%s, %s, %s, %d) => ok'\n", rootName, keyName, valName, (int)value);
        return true;
    }
    logf("WriteRegDWORD(%s, %s, %s, %d) failed with '%d'\n", rootName, keyName, valName, (int)value, (int)res);
    LogLastError((DWORD)res);
    return false;
}

bool LoggedWriteRegNone(HKEY root, const char* keyName, const char* valName) {
    // REG_NONE with null data and size 0 leaves a value that has a name but no content.
    LSTATUS res = SHSetValueW(root, ToWStrTemp(keyName), ToWStrTemp(valName), REG_NONE, nullptr, 0);
    logf("LoggedWriteRegNone(%s, %s, %s) => '%d'\n", RegKeyName(root), keyName, valName, (int)res);
    return res == ERROR_SUCCESS;
}

bool CreateRegKey(HKEY root, const char* keyName) {
    HKEY key = nullptr;
    // Opens the key if it already exists, so true does not mean that it is new; missing parent
    // keys are created on the way.
    LSTATUS res = RegCreateKeyExW(root, ToWStrTemp(keyName), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                  nullptr, &key, nullptr);
    if (res != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// the SID of the user the process runs as, from the heap; null on failure
static PSID CurrentUserSidAlloc() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return nullptr;
    }
    PSID res = nullptr;
    DWORD cb = 0;
    // Fails by design and leaves the needed size in cb; the SID's length varies, so TOKEN_USER
    // alone would be too small.
    GetTokenInformation(token, TokenUser, nullptr, 0, &cb);
    TOKEN_USER* user = cb > 0 ? (TOKEN_USER*)calloc(1, cb) : nullptr;
    if (user && GetTokenInformation(token, TokenUser, user, cb, &cb)) {
        // The SID lies inside the user block, which is freed below, so the caller gets a copy of
        // its own.
        DWORD sidLen = GetLengthSid(user->User.Sid);
        res = malloc(sidLen);
        if (res && !CopySid(sidLen, res, user->User.Sid)) {
            free(res);
            res = nullptr;
        }
    }
    free(user);
    CloseHandle(token);
    return res;
}

// the well-known SID from the heap; null on failure
static PSID WellKnownSidAlloc(WELL_KNOWN_SID_TYPE type) {
    // Large enough for any SID, which saves a first call to ask for the size.
    DWORD cb = SECURITY_MAX_SID_SIZE;
    PSID sid = malloc(cb);
    if (sid && !CreateWellKnownSid(type, nullptr, sid, &cb)) {
        free(sid);
        sid = nullptr;
    }
    return sid;
}

// An access list that gives full control of the key and its sub-keys to
// each of the SIDs and to nobody else; from the heap, null on failure.
static ACL* FullControlAclAlloc(PSID* sids, int nSids) {
    DWORD cb = sizeof(ACL);
    for (int i = 0; i < nSids; i++) {
        // The structure's last DWORD is already the start of the SID, so it is subtracted to avoid
        // counting it twice. The 12-byte SID of the local system account takes 12 - 4 + 12 = 20
        // bytes.
        cb += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sids[i]);
    }
    ACL* acl = (ACL*)calloc(1, cb);
    if (!acl || !InitializeAcl(acl, cb, ACL_REVISION)) {
        free(acl);
        return nullptr;
    }
    for (int i = 0; i < nSids; i++) {
        // CONTAINER_INHERIT_ACE makes the entry inheritable, so that sub-keys created later
        // receive it too.
        if (!AddAccessAllowedAceEx(acl, ACL_REVISION, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, sids[i])) {
            free(acl);
            return nullptr;
        }
    }
    return acl;
}

LSTATUS ResetRegKeyAcl(HKEY root, const char* keyName) {
    if (IsEmptyKeyName(keyName)) {
        return ERROR_INVALID_PARAMETER;
    }
    HKEY key = nullptr;
    // Only the right to replace the access list is requested: a key's owner normally has it even
    // when the present list grants nothing else.
    LSTATUS res = RegOpenKeyExW(root, ToWStrTemp(keyName), 0, WRITE_DAC, &key);
    if (res != ERROR_SUCCESS) {
        return res;
    }
    PSID sids[3] = {CurrentUserSidAlloc(), WellKnownSidAlloc(WinBuiltinAdministratorsSid),
                    WellKnownSidAlloc(WinLocalSystemSid)};
    ACL* acl = nullptr;
    // All three SIDs are required, since a list built without one of them would shut that account
    // out.
    if (sids[0] && sids[1] && sids[2]) {
        acl = FullControlAclAlloc(sids, (int)dimof(sids));
    }
    SECURITY_DESCRIPTOR sd;
    if (!acl) {
        // Any failure to get a SID or build the list ends up here, whatever its real cause. The
        // key is left unchanged: going on with a null list would open it to everyone.
        res = ERROR_OUTOFMEMORY;
    } else if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
               !SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE)) {
        res = (LSTATUS)GetLastError();
    } else {
        res = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd);
    }
    // The descriptor only points to the list, so the list must live until RegSetKeySecurity has
    // returned. Freeing the null pointers left by a failure does nothing.
    free(acl);
    for (PSID sid : sids) {
        free(sid);
    }
    LSTATUS closeRes = RegCloseKey(key);
    // The first error wins; the code from closing shows only when the list was set.
    return res != ERROR_SUCCESS ? res : closeRes;
}

// the code of SHDeleteKeyW; ERROR_INVALID_PARAMETER for an empty key name,
// which would delete everything under the root
static LSTATUS DeleteRegKeyCode(HKEY root, const char* keyName, bool resetAcl) {
    if (IsEmptyKeyName(keyName)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (resetAcl) {
        // The result is ignored on purpose: the deletion is tried anyway, and its code is the one
        // that counts.
        ResetRegKeyAcl(root, keyName);
    }
    return SHDeleteKeyW(root, ToWStrTemp(keyName));
}

static bool IsGoneOk(LSTATUS res) {
    // A key or value that was not there counts as deleted, so repeating a deletion still reports
    // success.
    return res == ERROR_SUCCESS || res == ERROR_FILE_NOT_FOUND;
}

bool DeleteRegKey(HKEY root, const char* keyName, bool resetAcl) {
    return IsGoneOk(DeleteRegKeyCode(root, keyName, resetAcl));
}

bool LoggedDeleteRegKey(HKEY root, const char* keyName, bool resetAcl) {
    LSTATUS res = DeleteRegKeyCode(root, keyName, resetAcl);
    logf("LoggedDeleteRegKey(%s, %s, %d) => %d\n", RegKeyName(root), keyName, resetAcl ? 1 : 0, (int)res);
    if (!IsGoneOk(res)) {
        LogLastError((DWORD)res);
    }
    return IsGoneOk(res);
}

bool LoggedDeleteRegValue(HKEY root, const char* keyName, const char* valName) {
    LSTATUS res = SHDeleteValueW(root, ToWStrTemp(keyName), ToWStrTemp(valName));
    logf("LoggedDeleteRegValue(%s, %s, %s) => %d\n", RegKeyName(root), keyName, valName, (int)res);
    if (!IsGoneOk(res)) {
        LogLastError((DWORD)res);
    }
    return IsGoneOk(res);
}

bool DeleteRegValue(HKEY root, const char* keyName, const char* valName) {
    // Stricter than LoggedDeleteRegValue: a value that is already absent gives false here.
    return SHDeleteValueW(root, ToWStrTemp(keyName), ToWStrTemp(valName)) == ERROR_SUCCESS;
}

HRESULT ClsidFromUtf8(const char* s, GUID* clsid) {
    // Expects the form with braces, "{...}"; check the returned HRESULT before using *clsid.
    return CLSIDFromString(ToWStrTemp(s), clsid);
}
