// The process-wide cache of GDI fonts: a font of a given face, size and
// style is created once and shared until DeleteCachedFonts at exit. Callers
// never delete the fonts they get. UI thread only (the cache has no lock).
#pragma once

#include "base/BaseUtil.h"

// LOGFONTW::lfFaceName holds this many units including the terminating zero
constexpr int kMaxFaceNameUnits = LF_FACESIZE;

// Copies a UTF-8 face name into lfFaceName: at most kMaxFaceNameUnits - 1
// units (never half of a surrogate pair) and the terminating zero. A null
// name leaves the field unchanged.
void SetLogFontFaceName(LOGFONTW& lf, const char* name);

// a font of the face at size (pixels at 96 DPI, scaled to the DC's DPI)
HFONT CreateSimpleFont(HDC hdc, const char* name, int size);
// the system message font at the height in pixels
HFONT GetDefaultGuiFontOfSize(int height);
// the same drawn without smoothing: text smaller than the UI's, which
// smoothing greys into faint strokes, stays dark
HFONT GetCrispGuiFontOfSize(int height);
// the message font with the face name (null, "auto" or "automatic" keep the
// message font's face) at the height in pixels
HFONT GetUserGuiFont(const char* name, int height);
// the message font at its own size, bold and/or italic
HFONT GetDefaultGuiFont(bool bold = false, bool italic = false);
// The font to draw s with: font itself, or, when font is bold and its own
// face lacks a character of s, the same font at normal weight. Those
// characters come from a linked fallback face, which a system may have in
// normal weight only: asked for bold, it draws boxes.
HFONT GetFontForText(HDC hdc, HFONT font, const char* s);
// absolute lfHeight of the message font
int GetSizeOfDefaultGuiFont();
// the unchanged message font, created once
HFONT CreateDefaultGuiFontOnce();
// at exit: deletes every cached font
void DeleteCachedFonts();
// number of fonts in the cache, for tests
int CachedFontsCount();
// Tests replace the font creation to see failures; null restores
// CreateFontIndirectW. Returns the previous creator.
using FontCreator = HFONT(WINAPI*)(const LOGFONTW*);
FontCreator SetFontCreatorForTests(FontCreator fn);
