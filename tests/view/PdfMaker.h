// Writes small PDF documents of plain text lines (Helvetica 12 pt, US Letter)
// or of given page contents, for end-to-end tests and benchmarks.
#pragma once

#include <string>
#include <utility>
#include <vector>

using PdfPageLines = std::vector<std::string>;

// the whole file; lines must not hold parentheses or backslashes.
// firstPageExtra is added to the first page's dictionary (e.g. "/Annots [...]").
std::string MakeTextPdf(const std::vector<PdfPageLines>& pages, const std::string& firstPageExtra = "");
bool WriteTextPdf(const char* path, const std::vector<PdfPageLines>& pages, const std::string& firstPageExtra = "");
// US Letter pages with the given content streams (font /F1 is Helvetica);
// pageExtra is added to the dictionary of page extraPageNo
std::string MakePdf(const std::vector<std::string>& pageContents, const std::string& pageExtra = "",
                    int extraPageNo = 1);
bool WritePdf(const char* path, const std::string& pdf);
// Blanks out the type of the pageNo-th page dictionary written as "/Type
// /Page /Parent", keeping the file's offsets: a page MuPDF still takes for
// one, in a page tree that a walk checking types does not read. False when
// there are fewer such pages.
bool BlankPageType(std::string& pdf, int pageNo);
// numbered objects (1 is the catalog) made into a file with its xref table;
// trailerExtra is added to the trailer (e.g. " /Info 6 0 R")
std::string AssemblePdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "");
// a file embedded in a PDF: its name, its stored bytes and what else its
// stream's dictionary says (a /Filter, /Params)
struct PdfEmbeddedFile {
    std::string name;
    std::string data;
    std::string streamKeys;
};
// One page with the line "Files" and the given files: treeFiles in the
// EmbeddedFiles name tree, annotFiles in file attachment annotations of the
// page. The page also has an annotation for each tree file and a second one
// for the first annotation file, on the same Filespec dictionaries.
std::string MakePdfWithEmbeddedFiles(const std::vector<PdfEmbeddedFile>& treeFiles,
                                     const std::vector<PdfEmbeddedFile>& annotFiles);
// n pages under one node, each with a link annotation, and an outline of
// one item (kLongPdfOutlineTitle, to page 1). Each page of filePages also
// has a file attachment annotation of its own file, LongPdfFileName(page)
// holding LongPdfFileData(page).
std::string MakeLongPdfWithAnnotationFiles(int n, const std::vector<int>& filePages);
constexpr const char* kLongPdfOutlineTitle = "Start";
std::string LongPdfFileName(int pageNo);
std::string LongPdfFileData(int pageNo);
// a fresh path in the temporary folder
std::string TempPdfPath(const char* name);

// The width and height of page pageNo of MakeMixedSizesPdf: page 1 is US
// Letter, pages 11 to 20 are 500 x 500 (inherited from their node of the
// page tree), the others in turn landscape Letter, 300 x 400 and 612 x 1008.
std::pair<float, float> MixedPageSize(int pageNo);
// n pages (a multiple of 10) of MixedPageSize under a page tree of two
// levels, ten pages a node; one outline item leads to the last page.
std::string MakeMixedSizesPdf(int n);

// Nine pages with an outline: Intro (1), Chapter A (5, closed) holding
// Section A1 (6), Chapter B (9).
std::string MakeOutlinePdf();
