// A MuPDF stream that reads a document from its file while it is shown,
// without keeping other programs from replacing, renaming or deleting it.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

// Null (and a line in the log) when the file cannot be opened. The stream
// owns its file handle; fz_drop_stream closes it.
fz_stream* OpenSharedFileStream(fz_context* ctx, const char* path);
