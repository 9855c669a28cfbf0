// Global-memory blocks and global atoms, the containers in which DDE and
// the clipboard pass data between processes. Texts are UTF-8 in the thread's
// temporary allocator.
#pragma once

#include "base/BaseUtil.h"

// The text in the block as UTF-8 (from UTF-16 when wide): read up to the
// first zero but never past the block's size, since the block may come from
// another process; null when the block cannot be locked.
char* StrFromGlobalMemTemp(HGLOBAL mem, bool wide);
// a new block (GlobalAlloc flags) holding a copy of the bytes; null when it
// cannot be allocated or locked. The caller owns it.
HGLOBAL AllocGlobalCopy(const void* data, size_t size, UINT flags);
// the same for the text with its terminating zero
HGLOBAL AllocGlobalCopyOfStr(const char* s, UINT flags);

// atom names are at most this long
constexpr int kMaxAtomNameLen = 1024;
// the atom's name; null when it has none
char* GetAtomNameTemp(ATOM atom);
