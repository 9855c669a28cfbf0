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
// once, before the program exits
void DestroySystemFonts();
