// Text and bitmaps on the system clipboard. The plain Copy functions open,
// empty and close the clipboard themselves; with append the caller has
// opened (and emptied) it and adds one more format.
#pragma once

#include "base/BaseUtil.h"

// Opens the clipboard for this thread. Another program (a clipboard viewer,
// a program reading what was copied) holds it only for a moment: a copy
// made in that moment tries again a few times before it gives up, rather
// than losing what the user copied. False when it stayed held.
bool OpenClipboardWhenFree();
// the UTF-8 text as CF_UNICODETEXT on a clipboard opened and emptied here
bool CopyTextToClipboard(const char* s);
// adds the text to a clipboard the caller has opened
bool AppendTextToClipboard(const char* s);
// true only when the clipboard took the text
bool PutTextOnClipboard(const char* s, bool append);
// Puts a copy of the bitmap on the clipboard as CF_BITMAP; the clipboard owns
// the copy, the caller keeps (and deletes) its own bitmap. True when the
// clipboard took the copy.
bool CopyImageToClipboard(HBITMAP hbmp, bool append);
