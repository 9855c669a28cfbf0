// Remembered document keys: the file's digest and the PDF document key as
// 96 hexadecimal digits, which the settings file stores protected for the
// current user; a key offered for a document is verified against it before
// it is used.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "engines/EngineBase.h"

// digest (16 bytes) and key (32 bytes) as 96 lower-case hexadecimal
// digits; the caller frees it
char* DocumentKeyText(const u8* digest, const u8* key);
// true when key is the document key of doc's encryption (the key decrypts
// the document's check value); false for unknown encryption revisions
bool VerifyDocumentKey(fz_context* ctx, pdf_document* doc, const u8* key);
