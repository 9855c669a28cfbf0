// EPUB spines that would make MuPDF lay out without bound: one page listed
// again and again (each listing is laid out anew), or more pages than any
// book has. The engine opens a copy of such a book whose spine is cut to size.
#pragma once

#include "base/ByteSlice.h"

// spine entries kept at most
constexpr int kMaxEpubSpineItems = 5000;
// the pages the spine lists add up to this many bytes at most (uncompressed)
constexpr i64 kMaxEpubSpineBytes = 64LL * 1024 * 1024;

// The EPUB at path as a new ZIP (the caller frees it) whose spine lists each
// page once, at most kMaxEpubSpineItems of them and at most
// kMaxEpubSpineBytes of pages (always the first); empty when the spine needs
// no cut or the book cannot be read (MuPDF then sees the file as it is).
ByteSlice EpubWithBoundedSpine(const char* path);
