// A thin UTF-8 layer over the Windows registry. Keys are a root handle
// (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT) and a sub-key
// path; a null value name means the key's default value. Functions named
// Logged..., WriteRegStr, WriteRegDWORD and ReadRegStrTemp leave one log line
// with their arguments and result, so that every change an (un)installation
// makes can be traced in the log.
#pragma once

#include "base/BaseUtil.h"

// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", else
// "RegKeyName: unknown key"; for log lines
const char* RegKeyName(HKEY root);

// Reading

// The value's bytes taken as UTF-16 text (the type is not checked), as UTF-8
// in the temporary allocator; null when the key or value is missing. Under
// HKEY_LOCAL_MACHINE a value not found is looked for again in the 32-bit
// view, where 32-bit installers write.
char* ReadRegStrTempNoLog(HKEY root, const char* keyName, const char* valName);
char* ReadRegStrTemp(HKEY root, const char* keyName, const char* valName);
// under HKEY_LOCAL_MACHINE, else under HKEY_CURRENT_USER
char* ReadRegStrTempMachineOrUser(const char* keyName, const char* valName);
char* ReadRegStrTempMachineOrUserNoLog(const char* keyName, const char* valName);
// true when the value exists and is 4 bytes long
bool ReadRegDWORD(HKEY root, const char* keyName, const char* valName, DWORD* valueOut);
// the key opens, or exists but may not be read
bool RegKeyExists(HKEY root, const char* keyName);

// Writing: missing keys on the path are created. True on success.

bool WriteRegStr(HKEY root, const char* keyName, const char* valName, const char* value);
bool WriteRegDWORD(HKEY root, const char* keyName, const char* valName, DWORD value);
// a value of type REG_NONE without data: it exists only by its name
bool LoggedWriteRegNone(HKEY root, const char* keyName, const char* valName);
bool WriteRegStrNoLog(HKEY root, const char* keyName, const char* valName, const char* value);
bool WriteRegDWORDNoLog(HKEY root, const char* keyName, const char* valName, DWORD value);
bool CreateRegKey(HKEY root, const char* keyName);

// Deleting

// Deletes the key with all its sub-keys and values; a key already gone
// counts as deleted. resetAcl first gives the key an access list that lets
// the current user delete it (see ResetRegKeyAcl). A null or empty keyName
// is refused: it would wipe the whole root.
bool LoggedDeleteRegKey(HKEY root, const char* keyName, bool resetAcl);
bool DeleteRegKey(HKEY root, const char* keyName, bool resetAcl);
// a value already gone counts as deleted
bool LoggedDeleteRegValue(HKEY root, const char* keyName, const char* valName);
// true only when a value was deleted
bool DeleteRegValue(HKEY root, const char* keyName, const char* valName);
// Replaces the key's access list with full control for the current user,
// the Administrators group and SYSTEM only (never for everyone), so that a
// key another program locked can be deleted. Returns the registry's error
// code (0 on success); ERROR_INVALID_PARAMETER for a null or empty keyName.
LSTATUS ResetRegKeyAcl(HKEY root, const char* keyName);

// CLSIDFromString of the text
HRESULT ClsidFromUtf8(const char* s, GUID* clsid);
