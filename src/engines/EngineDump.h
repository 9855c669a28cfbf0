// Diagnostics over any engine: an XML description of a document on
// standard output, and every page rendered to image files.
#pragma once

#include "engines/EngineBase.h"

// full adds the font list, the page texts and a thumbnail of page 1
void DumpEngine(EngineBase* engine, bool full);
// path is a pattern holding at most one "%d" (optionally "%0Nd") for the
// page number, every other '%' doubled. Pages render unrotated. A name ending in ".png" is written as PNG (GDI+
// must be started), ".bmp" as BMP, any other as TGA; ".txt" writes the
// text of all pages to one file (the pattern formatted with 0).
bool RenderDocumentToFiles(EngineBase* engine, const char* path, float zoom, bool silent);
// '<', '&', '"' and '>' escaped when one of the first three occurs, in the
// temporary allocator; the text itself when none does; null for empty
const char* XmlEscape(const char* s);
// where dest leads, as an attribute: Name="...", Point="x y" (a point, or
// the letter x and a y when only y is given) or Rect="x y dx dy" at zoom 1;
// null when it leads to no page of engine. The caller frees it.
char* DestToAttr(EngineBase* engine, IPageDestination* dest);
