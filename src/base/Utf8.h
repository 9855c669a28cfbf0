// Helpers over UTF-8 byte sequences: their length, validation (the
// well-formed sequences of the Unicode standard: no overlong forms, no
// surrogates, nothing above U+10FFFF), encoding, counting, and shortening a
// text for display with an ellipsis.
#pragma once

#include "base/BaseUtil.h"

// the sequence length announced by the lead byte at p (1 for a continuation
// byte, up to 6 for 0xFC..0xFF)
int Utf8SequenceLen(const char* p);
// the n bytes at p are one well-formed sequence; n must be the announced
// length. Reading stops at the first bad byte, so a zero ends it safely.
bool IsValidUtf8Sequence(const char* p, int n);
// the same for a sequence that must end at or before end
bool IsValidUtf8SequenceAt(const char* p, const char* end);
// true and *p moved to end when everything from *p to end is well-formed;
// false and *p unchanged otherwise
bool ValidateUtf8(const char** p, const char* end);
// code points of a zero-terminated text; -1 when any sequence is invalid
// (also one cut by the terminator); 0 for null
int Utf8RuneCount(const char* s);

// longest UTF-8 form of a code point
constexpr int kUtf8MaxEncodedLen = 4;

namespace str {

// writes the UTF-8 form of the code point at *p and moves *p past it (room
// for kUtf8MaxEncodedLen bytes needed); surrogates are not checked
void Utf8Encode(char** p, int codepoint);

// text meant for display, at most n code points, ending in "..." when cut;
// s itself when it fits. Invalid UTF-8 is cut by bytes.
char* TruncateWithEllipsisTemp(const char* s, int n);
// the same with "..." in the middle; n below 4 counts as 4
char* TruncateMiddleWithEllipsisTemp(const char* s, int n);

} // namespace str
