// Behaviour shared by the single-line edit fields of the frame (find box,
// page box) and the find dialog: a click into an unfocused field selects
// all of it, and Ctrl+Backspace deletes the word before the caret.
#pragma once

#include "base/BaseUtil.h"

// posted to the field to select its whole text
constexpr UINT kMsgEditSelectAll = WM_APP + 1;
// posted to the field to delete the word before the caret
constexpr UINT kMsgEditDeletePrevWord = WM_APP + 0x301;

// The field's window procedure calls this first; true when the message was
// handled here (the field's own handling is skipped, but the message still
// goes on to the edit control's procedure).
bool EditCtrlFilterMessage(HWND hwnd, UINT msg, WPARAM wp);
