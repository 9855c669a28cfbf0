// The search-filter pipe server: a shell search filter sends a document's
// bytes and gets back its metadata and the text of every page.
#pragma once

#include "base/BaseUtil.h"

constexpr u32 kFilterRequestMagic = 0x49464C54;
constexpr u32 kFilterReplyMagic = 0x49464C52;

// all page texts of one reply together, in UTF-16 bytes; pages past the
// bound are sent as empty
constexpr i64 kMaxFilterTextBytes = 64LL * 1024 * 1024;

// Connects to the pipe, answers one request and returns 0, the exit code
// (never exits itself: the tests run it in process).
int RunIFilterPipeServer(const char* pipeName);
