/*
 * Answers questions about the process's own rights and its parent, and closes handles. Group
 * membership is found in two ways: IsEnabledMember lets Windows judge what is in force now, while
 * ReadTokenGroups and HasGroup search the token's raw list, which also holds groups that are
 * switched off. GetUserGroup picks the way by its flag. The parent's id comes from a snapshot of
 * the running processes, and that process is then opened for its image path.
 */
#include "base/Process.h"

#include <tlhelp32.h>

#include "base/StrConv.h"

// the built-in groups GetUserGroup asks about; a later match wins
static const DWORD kBuiltinGroupRids[] = {DOMAIN_ALIAS_RID_USERS, DOMAIN_ALIAS_RID_GUESTS,
                                          DOMAIN_ALIAS_RID_POWER_USERS, DOMAIN_ALIAS_RID_ADMINS};

static PSID AllocBuiltinGroupSid(DWORD rid) {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0, &sid)) {
        return nullptr;
    }
    return sid;
}

static bool IsEnabledMember(PSID sid) {
    BOOL isMember = FALSE;
    // In an unelevated administrator's token the Administrators group is marked deny-only, which
    // counts as not being a member here.
    return CheckTokenMembership(nullptr, sid, &isMember) && isMember;
}

bool IsRunningElevated() {
    PSID admins = AllocBuiltinGroupSid(DOMAIN_ALIAS_RID_ADMINS);
    if (!admins) {
        return false;
    }
    bool res = IsEnabledMember(admins);
    FreeSid(admins);
    return res;
}

static HANDLE OpenOwnToken() {
    HANDLE token = nullptr;
    // A thread that impersonates has a token of its own, which takes precedence; for other threads
    // this open fails and the process token is used.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        return token;
    }
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return token;
    }
    return nullptr;
}

// the token's groups in a zeroed GlobalAlloc block, or null
static TOKEN_GROUPS* ReadTokenGroups(HANDLE token) {
    DWORD size = 0;
    // Expected to fail: without a buffer the call only reports the size needed.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    if (size == 0) {
        return nullptr;
    }
    TOKEN_GROUPS* groups = (TOKEN_GROUPS*)GlobalAlloc(GPTR, size);
    if (groups && !GetTokenInformation(token, TokenGroups, groups, size, &size)) {
        GlobalFree(groups);
        return nullptr;
    }
    return groups;
}

static bool HasGroup(const TOKEN_GROUPS* groups, PSID sid) {
    // The attributes of each entry are not looked at, so a deny-only group matches too; a null
    // list gives false.
    for (DWORD i = 0; groups && i < groups->GroupCount; i++) {
        if (EqualSid(groups->Groups[i].Sid, sid)) {
            return true;
        }
    }
    return false;
}

int GetUserGroup(bool effective) {
    HANDLE token = OpenOwnToken();
    if (!token) {
        return 0;
    }
    TOKEN_GROUPS* groups = effective ? nullptr : ReadTokenGroups(token);
    int res = 0;
    for (DWORD rid : kBuiltinGroupRids) {
        PSID sid = AllocBuiltinGroupSid(rid);
        if (!sid) {
            continue;
        }
        bool member = effective ? IsEnabledMember(sid) : HasGroup(groups, sid);
        if (member) {
            // No break here, so the table's order decides: an administrator running unelevated
            // typically gets 545 when effective is true and 544 when it is false.
            res = (int)rid;
        }
        FreeSid(sid);
    }
    if (groups) {
        GlobalFree(groups);
    }
    CloseHandle(token);
    return res;
}

int GetEffectiveUserGroup() {
    return GetUserGroup(true);
}

int GetAccountUserGroup() {
    return GetUserGroup(false);
}

static DWORD FindParentProcessId() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (!IsValidHandle(snap)) {
        return 0;
    }
    DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32W pe{};
    // Process32FirstW fails unless dwSize is set beforehand.
    pe.dwSize = sizeof(pe);
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
        if (pe.th32ProcessID == self) {
            parent = pe.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snap);
    return parent;
}

char* GetParentProcessExePathTemp(DWORD* parentId) {
    DWORD parent = FindParentProcessId();
    if (parentId) {
        *parentId = parent;
    }
    if (parent == 0) {
        return nullptr;
    }
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent);
    if (!h) {
        return nullptr;
    }
    WCHAR buf[MAX_PATH];
    // Goes in as the capacity in characters and comes back as the length without the terminating
    // zero.
    DWORD cch = dimof(buf);
    char* res = QueryFullProcessImageNameW(h, 0, buf, &cch) ? ToUtf8Temp(buf, cch) : nullptr;
    CloseHandle(h);
    return res;
}

bool IsProcessRunning(DWORD processId) {
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (!h) {
        return false;
    }
    CloseHandle(h);
    return true;
}

bool IsValidHandle(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

bool SafeCloseHandleAndClear(HANDLE* h) {
    // Clearing the variable makes a second call harmless: it finds null, closes nothing and
    // returns false.
    bool ok = IsValidHandle(*h) && CloseHandle(*h);
    *h = nullptr;
    return ok;
}

bool FindCloseSafe(HANDLE* h) {
    bool ok = IsValidHandle(*h) && FindClose(*h);
    *h = nullptr;
    return ok;
}
