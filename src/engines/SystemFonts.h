// The fonts MuPDF asks the host for when a document does not embed them:
// the Windows font folder, scanned once per run.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

// capacities of the process-wide font tables; further entries are dropped
constexpr int kMaxSystemFontNames = 4096;
constexpr int kMaxSystemFontFiles = 1024;

void InstallSystemFontCallbacks(fz_context* ctx);
// "Arial,Bold" matches "Arial" and "Times-Roman" matches "Times"
int CompareFontNames(const char* a, const char* b);
// null when no such font; throws when there are no fonts at all
fz_font* LoadSystemFontByName(fz_context* ctx, const char* name);
// Adds the names of the font files matching a pattern such as
// L"C:\\Fonts\\*.ttf". Only before the first font request: searches of the
// name table do not take the lock. Throws on an unreadable folder.
void ExtendSystemFontList(fz_context* ctx, const wchar_t* pattern);
// once, before the program exits (the next request scans anew)
void DestroySystemFonts();
