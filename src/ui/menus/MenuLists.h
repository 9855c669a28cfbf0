// The constant command lists that menus, toolbar and command palette share:
// zero-terminated lists of command identifiers.
#pragma once

struct MenuDef;
struct WindowTab;

extern const int kCmdsNeedInternet[];
extern const int kCmdsNeedFullscreen[];
extern const int kCmdsNeedSavePrefs[];
extern const int kCmdsNeedDiskAccess[];
extern const int kCmdsAnnotations[];
extern const int kCmdsNeedCopySelection[];
extern const int kCmdsNotForChm[];
extern const int kCmdsNeedSelection[];
extern const int kCmdsNeedDocument[];
extern const int kCmdsFileItems[];

bool CmdInList(const int* list, int id);
// removed by the restriction policies alone (no document state)
bool IsRemovedByPolicy(int id, const MenuDef* sub);
bool CanViewWithKnownViewer(WindowTab* tab, int id);
bool CanSendTabByEmail(WindowTab* tab);
