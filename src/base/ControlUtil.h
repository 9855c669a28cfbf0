// One-call helpers for the standard controls (edit, list box, combo box,
// button, tree view, toolbar, tooltip delays) and message boxes. UI thread only.
#pragma once

#include "base/Geometry.h"

#include <commctrl.h>

void EditSelectAll(HWND edit);
// Ctrl+Backspace: deletes the word before the caret with the blanks after it
void EditCtrlDeletePrevWord(HWND edit);
// the position from which Ctrl+Backspace at caret deletes: back over blanks,
// then over the word before them
int PrevWordStart(const WCHAR* text, int caret);

void ListBoxAppendString(HWND lb, const WCHAR* s);
int ListBoxGetTopIndex(HWND lb);
bool ListBoxSetTopIndex(HWND lb, int idx);
void CbAddString(HWND cb, const char* s);
void CbSetCurrentSelection(HWND cb, int idx);

// the button's ideal size with room for its padding
Size ButtonGetIdealSize(HWND button);
// one of the four TTDT_ values
bool IsValidDelayType(int type);

// expands (or collapses, by action) item and its subtree; unless single,
// also each following sibling with its subtree
void TreeViewExpandRecursively(HWND tree, HTREEITEM item, UINT action, bool single);

void TbSetButtonInfo(HWND tb, int cmdId, TBBUTTONINFOW* info);
void TbGetMetrics(HWND tb, TBMETRICS* metrics);
void TbSetMetrics(HWND tb, TBMETRICS* metrics);
void TbGetPadding(HWND tb, int* x, int* y);
void TbSetPadding(HWND tb, int x, int y);
void TbGetRect(HWND tb, int cmdId, RECT* rc);
void TbGetRectByIdx(HWND tb, int idx, RECT* rc);

// a null title becomes "Warning"; extraFlags adds MB_* style flags
int MessageBoxWarningW(HWND owner, const WCHAR* text, const WCHAR* title = nullptr, UINT extraFlags = 0);
void MessageBoxNYI(HWND owner);
int MessageBoxUtf8(HWND owner, const char* text, const char* caption, UINT type);
