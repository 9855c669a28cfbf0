// Diagnostics over any engine: an XML description of a document on
// standard output, and every page rendered to image files.
#pragma once

#include "engines/EngineBase.h"

// full adds the page texts
void DumpEngine(EngineBase* engine, bool full);
// pattern holds one "%d" (optionally "%0Nd") for the page number; ".bmp"
// files are BMP, others too (the only writer available here). ".txt"
// writes the text of all pages to one file.
bool RenderDocumentToFiles(EngineBase* engine, const char* pattern, float zoom, int rotation, bool silent);
// '<', '&', '"' and '>' escaped, in the temporary allocator; null for empty
const char* XmlEscape(const char* s);
