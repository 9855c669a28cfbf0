// Text helpers the ebook documents share: any text file's bytes to UTF-8,
// resolving a link against the page that holds it, and Base64 decoding of
// embedded images.
#pragma once

#include "base/ByteSlice.h"

// UTF-8 form of len bytes of text (temporary allocator): by byte-order mark
// (UTF-8, UTF-16 LE/BE), by the XML declaration's encoding when isXml,
// unchanged when valid UTF-8, else from the detected code page. The bytes
// are never changed; an odd trailing UTF-16 byte is ignored.
char* DecodeTextToUtf8(const char* text, size_t len, bool isXml);
// UTF-8 form of a plain-text file's len bytes (temporary allocator), as
// DecodeTextToUtf8 reads them; a Psion TCR file (by path's extension and
// the bytes' header) is expanded first. Null when bytes is or it cannot be.
char* TextFileBytesToUtf8(const char* path, const char* bytes, size_t len);

// url resolved against base (a page path, possibly with a "#fragment"):
// absolute urls and ones with a scheme are copied, "./" and "../" are
// folded. Heap text, caller frees.
char* NormalizeURL(const char* url, const char* base);

// standard Base64 (whitespace skipped, '=' ends the data) into heap bytes
// followed by zero bytes; empty for any other character
ByteSlice Base64Decode(const char* text, size_t len);
