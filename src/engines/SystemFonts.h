// The fonts MuPDF asks the host for when a document does not embed them:
// the Windows font folder, scanned once per run.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

// capacities of the process-wide font tables; further entries are dropped
constexpr int kMaxSystemFontNames = 4096;
constexpr int kMaxSystemFontFiles = 1024;

// a font name, in bytes with its zero
constexpr int kMaxFontNameLen = 256;

void InstallSystemFontCallbacks(fz_context* ctx);
// "Arial,Bold" matches "Arial" and "Times-Roman" matches "Times"
int CompareFontNames(const char* a, const char* b);
// null when no such font; throws when there are no fonts at all
fz_font* LoadSystemFontByName(fz_context* ctx, const char* name);
// Adds the names of the font files matching a pattern such as
// L"C:\\Fonts\\*.ttf". Only before the first font request: searches of the
// name table do not take the lock. Throws on an unreadable folder.
void ExtendSystemFontList(fz_context* ctx, const wchar_t* pattern);
// A name record's UTF-16BE text (len bytes) as UTF-8 into out, a buffer of
// kMaxFontNameLen bytes. Throws "fonterror : invalid unicode string" for an
// odd length or a name that does not fit; out is then left as it was.
void Utf16BeToUtf8(fz_context* ctx, const unsigned char* bytes, int len, char* out);
// once, before the program exits (the next request scans anew)
void DestroySystemFonts();
