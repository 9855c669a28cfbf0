// FictionBook books whose section titles would make MuPDF's layout run
// without bound: every section title starts a page, and the time MuPDF takes
// to open a book grows with the square of their number (10,000 titles take
// seconds, 40,000 half a minute). The engine refuses such a book.
#pragma once

#include "base/ByteSlice.h"

// section titles a book may have, at most
constexpr int kMaxFb2Titles = 5000;

// The titles of sections and bodies in a FictionBook's bytes (any encoding
// that keeps ASCII tags as they are), counted up to stopAt at most.
int CountFb2SectionTitles(ByteSlice xml, int stopAt);
