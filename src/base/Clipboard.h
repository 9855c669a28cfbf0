// Text and bitmaps on the system clipboard. The plain Copy functions open,
// empty and close the clipboard themselves; with append the caller has
// opened (and emptied) it and adds one more format.
#pragma once

#include "base/BaseUtil.h"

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
