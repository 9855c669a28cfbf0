// The receiving side of the command language: the DDE conversation on
// "TESSARY" / "control" and WM_COPYDATA, both handled by the frame windows.
// UI thread only.
#pragma once

#include "base/BaseUtil.h"

class DdeExecutor;

constexpr const WCHAR* kDdeServerName = L"TESSARY";
constexpr const WCHAR* kDdeTopicName = L"control";
// dwData of a WM_COPYDATA that carries a command string
constexpr ULONG_PTR kCopyDataCommandTag = 0x44646557;

// the executor the frames' handlers run commands with; not owned. From now
// on the frames hand their DDE and WM_COPYDATA messages here.
void SetDdeExecutor(DdeExecutor* exec);
// Handles the DDE and WM_COPYDATA messages of a frame window: true when msg
// was one of them, *res then holds the answer.
bool HandleFrameDdeMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* res);

LRESULT OnDDEInitiate(HWND hwnd, WPARAM wp, LPARAM lp);
LRESULT OnDDEExecute(HWND hwnd, WPARAM wp, LPARAM lp);
LRESULT OnDDERequest(HWND hwnd, WPARAM wp, LPARAM lp);
LRESULT OnDDETerminate(HWND hwnd, WPARAM wp, LPARAM lp);
// the commands' result; 0 when the data is no command string (the sender
// then tries DDE)
LRESULT OnCopyData(HWND hwnd, WPARAM wp, LPARAM lp);

// a command string of the WM_COPYDATA form, or null when data is not one
// (wrong tag, a sender window given, odd or too short or too long, no NUL
// at the end); the caller frees it
char* CommandFromCopyData(WPARAM wp, const COPYDATASTRUCT* cds);
