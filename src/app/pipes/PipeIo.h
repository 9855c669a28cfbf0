// Reading and writing the pipe protocols' numbers, strings and byte blocks,
// and opening the pipe a shell handler created for us.
#pragma once

#include "base/BaseUtil.h"

// every request's file data: 1 byte to 100 MiB
constexpr u32 kMaxPipeDataSize = 100 * 1024 * 1024;

namespace pipeio {

// the whole block or false (a short read counts as a failure); *readOut gets
// the bytes that came, for the log of a failed read
bool ReadAll(HANDLE h, void* buf, size_t len, size_t* readOut = nullptr);
bool WriteAll(HANDLE h, const void* buf, size_t len);
bool ReadU32(HANDLE h, u32* v);
bool WriteU32(HANDLE h, u32 v);
bool ReadFloat(HANDLE h, float* v);
bool WriteFloat(HANDLE h, float v);
// length, then the UTF-8 bytes without terminator; null is written as 0
bool WriteString(HANDLE h, const char* s);

// 1 to kMaxPipeDataSize
bool IsValidDataSize(u32 size);

// "\\.\pipe\" followed by a name without further separators: no file paths,
// no remote hosts
bool IsLocalPipeName(const char* name);

// Opens the pipe for reading and writing at identification level only.
// The pipe's server must be our parent process (the shell handler that
// started us) or, for the in-process tests, this process. INVALID_HANDLE_VALUE
// on failure, with the error in *errOut.
HANDLE OpenClientPipe(const char* name, DWORD* errOut);

} // namespace pipeio
