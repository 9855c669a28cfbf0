// Unpacking zlib and gzip streams in memory (compressed synchronisation files).
#pragma once

#include "base/ByteSlice.h"

// the default bound on unpacked bytes: a small file may claim far more
constexpr size_t kMaxInflatedSize = 256 * 1024 * 1024;

// The unpacked bytes of a zlib or gzip stream (the header tells which) on the
// heap, followed by 2 zero bytes; the caller frees d. Empty when the stream
// is damaged, truncated or would unpack to more than maxSize bytes.
ByteSlice UngzipData(const ByteSlice& compressed, size_t maxSize = kMaxInflatedSize);
