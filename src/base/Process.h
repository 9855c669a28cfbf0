// Our own process and account: elevation, membership of the built-in groups,
// the parent process; and the validity of handles.
#pragma once

#include "base/BaseUtil.h"

// the token is an enabled member of the built-in Administrators
bool IsRunningElevated();

// The last of Users (545), Guests (546), Power Users (547), Administrators
// (544) that the token belongs to, 0 for none. effective: what is enabled
// now; otherwise also groups that elevation would enable.
int GetUserGroup(bool effective);
int GetEffectiveUserGroup();
int GetAccountUserGroup();

// the full image path of the parent process, or null; its id goes to
// *parentId (0 when not found) when given
char* GetParentProcessExePathTemp(DWORD* parentId = nullptr);
bool IsProcessRunning(DWORD processId);

// neither null nor INVALID_HANDLE_VALUE
bool IsValidHandle(HANDLE h);
// CloseHandle of a valid handle; the variable is set to null in every case.
// True when CloseHandle succeeded.
bool SafeCloseHandleAndClear(HANDLE* h);
// the same with FindClose, for a find handle
bool FindCloseSafe(HANDLE* h);
