// str::Parse: a strict, pointer-returning relative of sscanf for picking
// apart settings values, page ranges, colours, versions and URLs.
// Format: ordinary chars must match; directives:
//   %d %u %x  number (strtol / strtoul) into int*; %Nd %Nu %Nx: exactly N
//             chars (N <= 15) that must parse completely
//   %f %g     floating number into float* (%g: 8-bit text only)
//   %c        one char into char* (WCHAR* for UTF-16 text)
//   %s        one or more chars up to the next occurrence of the format
//             char after the directive (or to the end when there is none)
//             into char**: a C-heap copy; %S frees the variable's text first
//   %?x       an optional x;  %_ optional whitespace;  "% " one whitespace
//   %$        the end of the text;  %% a '%'
// The result is the position after the match, or null when it fails. A
// failed match frees the %s / %S copies it made and nulls their variables.
#pragma once

#include "base/BaseUtil.h"

// widest %Nd, %Nu or %Nx
constexpr int kMaxParseWidth = 15;

namespace str {

const char* ParseV(const char* text, const char* fmt, va_list args);
const char* Parse(const char* text, const char* fmt, ...);
// over the first len chars of text; the result points into text
const char* Parse(const char* text, size_t len, const char* fmt, ...);
const WCHAR* Parse(const WCHAR* text, const WCHAR* fmt, ...);

// an optional '-', then decimal digits up to the first other char; 0 when
// there are none; saturates at the int range
int ParseInt(const char* s);

} // namespace str
