// Writes small PDF documents of plain text lines (Helvetica 12 pt, US Letter)
// or of given page contents, for end-to-end tests and benchmarks.
#pragma once

#include <string>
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
// numbered objects (1 is the catalog) made into a file with its xref table
std::string AssemblePdf(const std::vector<std::string>& objects);
// a fresh path in the temporary folder
std::string TempPdfPath(const char* name);

// Nine pages with an outline: Intro (1), Chapter A (5, closed) holding
// Section A1 (6), Chapter B (9).
std::string MakeOutlinePdf();
