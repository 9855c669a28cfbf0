// A PDF file read back from disk as a user's next open would read it: what
// MuPDF finds in it and whether the chain of its cross-reference sections
// holds, for tests of writers that must never leave a file only a repair
// can open.
#pragma once

#include <string>

struct PdfReadBack {
    // MuPDF opened it; its message when not
    bool opened = false;
    std::string error;
    // MuPDF had to rebuild its cross-reference table
    bool repaired = false;
    int pages = 0;
    // on all pages together
    int annotations = 0;
    // what is wrong with the chain from the last startxref through each
    // /Prev (a loop, a section that is not there); empty when sound
    std::string xrefFault;
};

PdfReadBack ReadBackPdf(const std::string& path);

// Expects (gtest) that MuPDF opens path without repair, with pages pages and
// annotations annotations in all, its sections chained soundly; whether it
// does.
bool ExpectOpensWhole(const std::string& path, int pages, int annotations);

