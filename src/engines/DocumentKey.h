// Remembered document keys: the file's digest and the PDF document key,
// protected for the current user (DPAPI) so that the settings never hold
// a usable key in clear text, and verified against the document before
// they are used.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "engines/EngineBase.h"

// Protected, hexadecimal text of digest (16 bytes) + key (32 bytes); the
// caller frees it; null when protection fails.
char* ProtectDocumentKey(const u8* digest, const u8* key);
// Reverses ProtectDocumentKey; false for text that is not ours, was made
// by another user, or does not hold exactly a digest and a key.
bool UnprotectDocumentKey(const char* text, u8* digestOut, u8* keyOut);
// true when key is the document key of doc's encryption (the key decrypts
// the document's check value); false for unknown encryption revisions
bool VerifyDocumentKey(fz_context* ctx, pdf_document* doc, const u8* key);
