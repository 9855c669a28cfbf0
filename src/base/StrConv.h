// Conversions between UTF-8 (the program's text) and UTF-16 (what Windows
// wants). Invalid input becomes replacement chars; it is not rejected.
#pragma once

#include "base/Allocator.h"
#include "base/StrUtil.h"

// UTF-16 form of cb bytes of s (cb -1: up to the zero) from the allocator
// (null: the C heap); null for null s, an empty text for cb 0
WCHAR* ToWStr(const char* s, size_t cb = str::kLenToZero, Allocator* a = nullptr);

// the same in the thread's temporary allocator: never freed by the caller
WCHAR* ToWStrTemp(const char* s, size_t cb = str::kLenToZero);
