/*
 * Checks a PDF on disk in two independent ways: by following its cross-reference sections through
 * the raw bytes, and by opening it in MuPDF and loading each page. The raw check is needed because
 * MuPDF can repair a damaged file and open it all the same. ReadBackPdf gathers both results, and
 * ExpectOpensWhole turns them into gtest expectations.
 */
#include "PdfReadBack.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace {

// A file that cannot be opened gives an empty string, which XrefChainFault then reports as "no
// startxref".
std::string ReadAllBytes(const std::string& path) {
    std::string res;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        return res;
    }
    char buf[64 * 1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        res.append(buf, n);
    }
    fclose(f);
    return res;
}

// the number after key in pdf between at and end, or -1
long long NumberAfter(const std::string& pdf, const char* key, size_t at, size_t end) {
    size_t k = pdf.find(key, at);
    if (k == std::string::npos || k >= end) {
        return -1;
    }
    // Leading white space, such as the line break after startxref, is skipped. A key with no
    // digits after it gives 0, not -1.
    return _strtoi64(pdf.c_str() + k + strlen(key), nullptr, 10);
}

// Each section must be where it is said to be (a table or a stream object),
// before the one naming it as /Prev, and seen once.
std::string XrefChainFault(const std::string& pdf) {
    size_t last = pdf.rfind("startxref");
    if (last == std::string::npos) {
        return "no startxref";
    }
    long long ofs = NumberAfter(pdf, "startxref", last, pdf.size());
    std::vector<long long> seen;
    // A section without /Prev gives -1, which ends the chain.
    while (ofs >= 0) {
        std::string at = std::to_string(ofs);
        if (ofs >= (long long)pdf.size()) {
            return "a section past the end, at " + at;
        }
        // Tested before the order below, which would also stop a loop but report it as a misplaced
        // /Prev.
        for (long long s : seen) {
            if (s == ofs) {
                return "the sections loop at " + at;
            }
        }
        if (!seen.empty() && ofs >= seen.back()) {
            return "a /Prev at or after its own section, at " + at;
        }
        seen.push_back(ofs);
        size_t o = (size_t)ofs;
        bool table = pdf.compare(o, 4, "xref") == 0;
        // A stream section starts like "12 0 obj": a digit, with " obj" beginning within 16 bytes.
        bool stream = !table && isdigit((unsigned char)pdf[o]) && pdf.find(" obj", o) < o + 16;
        if (!table && !stream) {
            return "no section at " + at;
        }
        // The search for /Prev stops at the end of this section's trailer or dictionary, so that a
        // later section's /Prev is not taken for this one's.
        size_t end = pdf.find(table ? "startxref" : "stream", o);
        ofs = NumberAfter(pdf, "/Prev ", o, end);
    }
    return "";
}

} // namespace

PdfReadBack ReadBackPdf(const std::string& path) {
    PdfReadBack res;
    res.xrefFault = XrefChainFault(ReadAllBytes(path));
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) {
        res.error = "no MuPDF context";
        return res;
    }
    pdf_document* doc = nullptr;
    pdf_page* page = nullptr;
    // MuPDF reports errors by longjmp; fz_var keeps the values set inside the try intact for the
    // clean-up.
    fz_var(doc);
    fz_var(page);
    fz_try(ctx) {
        doc = pdf_open_document(ctx, path.c_str());
        res.pages = pdf_count_pages(ctx, doc);
        for (int i = 0; i < res.pages; i++) {
            page = pdf_load_page(ctx, doc, i);
            for (pdf_annot* a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a)) {
                res.annotations++;
            }
            fz_drop_page(ctx, (fz_page*)page);
            // Cleared so that the clean-up does not drop the same page twice.
            page = nullptr;
        }
        // Asked after the pages are loaded, since MuPDF may start a repair only when it reaches a
        // broken object.
        res.repaired = pdf_was_repaired(ctx, doc) != 0;
        // Set last, so an error on any page leaves it false, even if pages is already filled in.
        res.opened = true;
    }
    fz_always(ctx) {
        fz_drop_page(ctx, (fz_page*)page);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        // The message is copied into the result before the context that holds it is dropped.
        res.error = fz_caught_message(ctx);
    }
    fz_drop_context(ctx);
    return res;
}

bool ExpectOpensWhole(const std::string& path, int pages, int annotations) {
    // EXPECT, not ASSERT, lets one run report each mismatch; the returned value lets the caller
    // stop.
    PdfReadBack back = ReadBackPdf(path);
    EXPECT_EQ("", back.xrefFault) << path;
    EXPECT_TRUE(back.opened) << back.error;
    EXPECT_FALSE(back.repaired) << "MuPDF repaired " << path;
    EXPECT_EQ(pages, back.pages);
    EXPECT_EQ(annotations, back.annotations);
    return back.xrefFault.empty() && back.opened && !back.repaired && back.pages == pages &&
           back.annotations == annotations;
}

