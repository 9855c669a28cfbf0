// Small helpers over URLs and the paths inside them.
#pragma once

#include "base/BaseUtil.h"

namespace url {

// every '%' followed by two hex digits becomes the byte they encode, in
// place. "%00" stays as it is: a zero byte would silently cut the text.
void DecodeInPlace(char* s);
// a temporary copy cut at the first '#' or '?', then percent-decoded
char* GetFullPathTemp(const char* url);
// the decoded part after the last '/' or '\' of that path; null when empty
char* GetFileNameTemp(const char* url);
// a ':' before any '#'
bool IsAbsolute(const char* url);
// The path a "file:" URL names (file:///C:/a%20b.pdf is C:\a b.pdf,
// file://server/share/x.pdf is \\server\share\x.pdf), percent escapes read as
// UTF-8; null for any other text.
char* FilePathFromUrlTemp(const char* url);

} // namespace url
