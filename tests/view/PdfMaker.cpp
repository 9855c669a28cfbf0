/*
 * Builds small PDF files in memory as strings and can save them to disk. Each builder fills a
 * vector of object bodies, where the body at index i becomes object i + 1, and hands it to
 * AssemblePdf, which adds the numbers, the cross-reference table and the trailer. References such
 * as "6 0 R" are computed from those positions, so adding, dropping or moving a push shifts the
 * objects after it and the arithmetic has to change along. MakeTextPdf goes through PageContent
 * and MakePdf, and WriteTextPdf saves its result through WritePdf.
 */
#include "PdfMaker.h"

#include <stdio.h>
#include <windows.h>

// page geometry in points
constexpr int kPageDx = 612;
constexpr int kPageDy = 792;
constexpr int kFirstLineY = 740;
constexpr int kLineDy = 16;

// Each line is a text object of its own, so its Td counts from the page's origin and not from the
// line before. Nothing wraps or starts a new page: the 47th line stands at y = 740 - 46 * 16 = 4,
// and a 48th would fall below the page.
static std::string PageContent(const PdfPageLines& lines) {
    std::string s;
    int y = kFirstLineY;
    for (const std::string& line : lines) {
        s += "BT /F1 12 Tf 50 " + std::to_string(y) + " Td (" + line + ") Tj ET\n";
        y -= kLineDy;
    }
    return s;
}

std::string MakeTextPdf(const std::vector<PdfPageLines>& pages, const std::string& firstPageExtra) {
    std::vector<std::string> contents;
    for (const PdfPageLines& lines : pages) {
        contents.push_back(PageContent(lines));
    }
    return MakePdf(contents, firstPageExtra);
}

std::string MakePdf(const std::vector<std::string>& pageContents, const std::string& pageExtra, int extraPageNo) {
    // objects: 1 catalog, 2 pages, 3 font, then a page and its content per page
    std::vector<std::string> objects;
    std::string kids;
    for (size_t i = 0; i < pageContents.size(); i++) {
        // Page i is object 4 + 2i and its content 5 + 2i: two pages are objects 4 and 6, with
        // contents 5 and 7.
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    }
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageContents.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (size_t i = 0; i < pageContents.size(); i++) {
        const std::string& content = pageContents[i];
        // extraPageNo counts from 1, so 0 or a number past the last page adds pageExtra nowhere.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kPageDx) + " " +
                          std::to_string(kPageDy) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                          std::to_string(5 + 2 * i) + " 0 R " + ((int)i + 1 == extraPageNo ? pageExtra : "") + " >>");
        // "endstream" follows the content directly, so the content should end in a line break of
        // its own, as PageContent's does; /Length counts that break.
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "endstream");
    }
    return AssemblePdf(objects);
}

// Writes s as a PDF literal string: parentheses and backslashes get a backslash, so "a(b" becomes
// "(a\(b)". Other bytes pass unchanged.
static std::string PdfString(const std::string& s) {
    std::string res = "(";
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\') {
            res += '\\';
        }
        res += c;
    }
    return res + ")";
}

std::string MakePdfWithEmbeddedFiles(const std::vector<PdfEmbeddedFile>& treeFiles,
                                     const std::vector<PdfEmbeddedFile>& annotFiles) {
    // objects: 1 catalog, 2 pages, 3 font, 4 page, 5 its content, then a
    // Filespec dictionary and its stream per file (tree files first), then the
    // annotations
    std::vector<PdfEmbeddedFile> files = treeFiles;
    // One joined list lets a single index i give a file's Filespec, 6 + 2i, and its stream, 7 +
    // 2i, for both kinds of files.
    files.insert(files.end(), annotFiles.begin(), annotFiles.end());
    auto specRef = [](size_t i) { return std::to_string(6 + 2 * i) + " 0 R"; };
    std::string names;
    for (size_t i = 0; i < treeFiles.size(); i++) {
        // Name and reference pairs keep the caller's order. A PDF name tree is looked up by sorted
        // keys, so treeFiles should come sorted by name.
        names += PdfString(treeFiles[i].name) + " " + specRef(i) + " ";
    }
    std::vector<size_t> annotated;
    for (size_t i = 0; i < files.size(); i++) {
        annotated.push_back(i);
    }
    if (!annotFiles.empty()) {
        // Index treeFiles.size() is the first annotation file, listed here a second time. Two tree
        // files and one annotation file give the indexes 0, 1, 2, 2.
        annotated.push_back(treeFiles.size());
    }
    // The annotations follow the two objects of each file: with three files they start at 6 + 2 *
    // 3 = 12, and four of them are objects 12 to 15.
    size_t firstAnnot = 6 + 2 * files.size();
    std::string annots;
    for (size_t i = 0; i < annotated.size(); i++) {
        annots += std::to_string(firstAnnot + i) + " 0 R ";
    }
    std::string content = PageContent({"Files"});
    std::vector<std::string> objects;
    // Without tree files the catalog gets no /Names entry at all, rather than an empty tree.
    objects.push_back("<< /Type /Catalog /Pages 2 0 R" +
                      (names.empty() ? std::string() : " /Names << /EmbeddedFiles << /Names [" + names + "] >> >>") +
                      " >>");
    objects.push_back("<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kPageDx) + " " +
                      std::to_string(kPageDy) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R /Annots [" +
                      annots + "] >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    for (size_t i = 0; i < files.size(); i++) {
        const PdfEmbeddedFile& f = files[i];
        // /F and /UF lead to the same stream, the object right after this Filespec, so the two
        // pushes must stay together.
        objects.push_back("<< /Type /Filespec /F " + PdfString(f.name) + " /UF " + PdfString(f.name) + " /EF << /F " +
                          std::to_string(7 + 2 * i) + " 0 R /UF " + std::to_string(7 + 2 * i) + " 0 R >> >>");
        // The data goes in byte for byte, so it must already be encoded if streamKeys names a
        // /Filter. /Length leaves out the line break before "endstream", which is not part of the
        // data.
        objects.push_back("<< /Type /EmbeddedFile /Length " + std::to_string(f.data.size()) + " " + f.streamKeys +
                          " >>\nstream\n" + f.data + "\nendstream");
    }
    for (size_t i = 0; i < annotated.size(); i++) {
        // Squares 20 points wide at steps of 30 keep the icons from overlapping: x is 50, 80, 110
        // and so on.
        int x = 50 + 30 * (int)i;
        objects.push_back("<< /Type /Annot /Subtype /FileAttachment /Rect [" + std::to_string(x) + " 600 " +
                          std::to_string(x + 20) + " 620] /FS " + specRef(annotated[i]) + " >>");
    }
    return AssemblePdf(objects);
}

std::string LongPdfFileName(int pageNo) {
    return "p" + std::to_string(pageNo) + ".txt";
}

std::string LongPdfFileData(int pageNo) {
    return "data of page " + std::to_string(pageNo);
}

std::string MakeLongPdfWithAnnotationFiles(int n, const std::vector<int>& filePages) {
    // catalog, root node, content, outline, its item, the pages, then per
    // file its Filespec, its stream and its annotation, then a link a page
    int firstPage = 6;
    // With n = 3 and filePages {2}, the pages are objects 6 to 8, the Filespec 9, its stream 10,
    // its annotation 11 and the links 12 to 14. The pushes below must keep this order.
    int firstFile = firstPage + n;
    int firstLink = firstFile + 3 * (int)filePages.size();
    std::string kids;
    for (int p = 0; p < n; p++) {
        kids += std::to_string(firstPage + p) + " 0 R ";
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>",
        "<< /Length 24 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream",
        "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>",
        "<< /Title " + PdfString(kLongPdfOutlineTitle) + " /Parent 4 0 R /Dest [" + std::to_string(firstPage) +
            " 0 R /Fit] >>",
    };
    for (int p = 1; p <= n; p++) {
        std::string annots = std::to_string(firstLink + p - 1) + " 0 R ";
        // A page listed twice in filePages gets two attachments. For a number outside 1 to n the
        // file's objects are still written, but no page refers to them.
        for (size_t i = 0; i < filePages.size(); i++) {
            if (filePages[i] == p) {
                // The annotation is the third of the file's three objects, hence the + 2.
                annots += std::to_string(firstFile + 3 * (int)i + 2) + " 0 R ";
            }
        }
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kPageDx) + " " +
                          std::to_string(kPageDy) + "] /Contents 3 0 R /Annots [" + annots + "] >>");
    }
    for (size_t i = 0; i < filePages.size(); i++) {
        int spec = firstFile + 3 * (int)i;
        std::string data = LongPdfFileData(filePages[i]);
        objects.push_back("<< /Type /Filespec /F " + PdfString(LongPdfFileName(filePages[i])) + " /EF << /F " +
                          std::to_string(spec + 1) + " 0 R >> >>");
        objects.push_back("<< /Type /EmbeddedFile /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                          "\nendstream");
        objects.push_back("<< /Type /Annot /Subtype /FileAttachment /Rect [50 600 70 620] /FS " +
                          std::to_string(spec) + " 0 R >>");
    }
    for (int p = 1; p <= n; p++) {
        // The links mirror the page order: page p leads to page n + 1 - p. With n = 3, page 1
        // leads to object 6 + 3 - 1 = 8, which is page 3, and page 2 leads to itself.
        objects.push_back("<< /Type /Annot /Subtype /Link /Rect [50 50 100 60] /Dest [" +
                          std::to_string(firstPage + n - p) + " 0 R /Fit] >>");
    }
    return AssemblePdf(objects);
}

// The first object must be the catalog, since the trailer's /Root is fixed to object 1. The
// offsets are byte positions in the finished string, so text inserted into it later would make the
// table wrong.
std::string AssemblePdf(const std::vector<std::string>& objects, const std::string& trailerExtra) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); i++) {
        // Taken before the object is appended, so that it points at the object's number.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    // The table has one entry more than there are objects: object 0, the head of the free list,
    // comes first.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char entry[32];
        // A table entry must be exactly 20 bytes long, as readers find entries by multiplying; the
        // space before the line break is part of that.
        snprintf(entry, sizeof(entry), "%010zu 00000 n \n", off);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailerExtra + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// pageNo counts from 1 and must not be less, since the loop is what finds the place to blank. A
// page blanked earlier no longer matches, so a second call with 1 blanks the next page.
bool BlankPageType(std::string& pdf, int pageNo) {
    size_t at = 0;
    for (int p = 1; p <= pageNo; p++) {
        // The space after "/Page" keeps the "/Type /Pages" nodes from matching. Starting at at + 1
        // moves past the previous match.
        at = pdf.find("/Type /Page /Parent", at + 1);
        if (at == std::string::npos) {
            return false;
        }
    }
    // "/Type /Page " blanked
    pdf.replace(at, 12, std::string(12, ' '));
    return true;
}

bool WritePdf(const char* path, const std::string& pdf) {
    // Binary mode, because text mode would turn each "\n" into two bytes and shift the offsets in
    // the table.
    FILE* f = fopen(path, "wb");
    if (!f) {
        return false;
    }
    bool ok = fwrite(pdf.data(), 1, pdf.size(), f) == pdf.size();
    // The file is closed even after a short write, and a failing close counts as failure because
    // buffered bytes may be written only then. A partly written file stays on disk.
    return fclose(f) == 0 && ok;
}

bool WriteTextPdf(const char* path, const std::vector<PdfPageLines>& pages, const std::string& firstPageExtra) {
    return WritePdf(path, MakeTextPdf(pages, firstPageExtra));
}

// The same name gives the same path each time; nothing is created or deleted here.
std::string TempPdfPath(const char* name) {
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

// Nine pages with an outline: Intro (1), Chapter A (5, closed) holding
// Section A1 (6), Chapter B (9).
std::string MakeOutlinePdf() {
    constexpr int kPages = 9;
    // Objects 1 to 8 are the catalog, the page root, the outline root, its four items and the
    // font. Page 1 is object 9 with content 10, and page 9 is object 25 with content 26.
    auto pageRef = [](int pageNo) { return std::to_string(9 + 2 * (pageNo - 1)) + " 0 R"; };
    auto dest = [&](int pageNo) { return " /Dest [" + pageRef(pageNo) + " /Fit]"; };
    std::vector<std::string> objs;
    std::string kids;
    for (int i = 1; i <= kPages; i++) {
        kids += pageRef(i) + " ";
    }
    objs.push_back("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    // /Count covers the items visible at first: the three at the top, without the section inside
    // the closed chapter.
    objs.push_back("<< /Type /Outlines /First 4 0 R /Last 7 0 R /Count 3 >>");
    objs.push_back("<< /Title (Intro) /Parent 3 0 R /Next 5 0 R" + dest(1) + " >>");
    // The negative /Count marks the item as closed with one item inside. /Next is 7 because object
    // 6 is its child, not its sibling.
    objs.push_back("<< /Title (Chapter A) /Parent 3 0 R /Prev 4 0 R /Next 7 0 R /First 6 0 R /Last 6 0 R /Count -1" +
                   dest(5) + " >>");
    objs.push_back("<< /Title (Section A1) /Parent 5 0 R" + dest(6) + " >>");
    objs.push_back("<< /Title (Chapter B) /Parent 3 0 R /Prev 5 0 R" + dest(9) + " >>");
    objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 1; i <= kPages; i++) {
        std::string content = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 8 0 R >> >> "
                       "/Contents " + std::to_string(10 + 2 * (i - 1)) + " 0 R >>");
        objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    return AssemblePdf(objs);
}

std::pair<float, float> MixedPageSize(int pageNo) {
    if (pageNo == 1) {
        return {612, 792};
    }
    if (pageNo >= 11 && pageNo <= 20) {
        return {500, 500};
    }
    static const std::pair<float, float> kSizes[] = {{792, 612}, {300, 400}, {612, 1008}};
    // Page 2 gives index 2 (612 x 1008), page 3 index 0 (792 x 612), page 4 index 1 (300 x 400).
    // The page number must not be negative.
    return kSizes[pageNo % 3];
}

static std::string BoxOfSize(std::pair<float, float> size) {
    // The casts write "612" where a float would come out as "612.000000".
    return "/MediaBox [0 0 " + std::to_string((int)size.first) + " " + std::to_string((int)size.second) + "]";
}

std::string MakeMixedSizesPdf(int n) {
    int nodes = n / 10;
    // catalog, root node, outline, its item, contents, the nodes, the pages
    int firstNode = 6;
    // With n = 30 the nodes are objects 6 to 8 and the pages 9 to 38.
    int firstPage = firstNode + nodes;
    // The empty second object holds the root node's place, so that the numbers stay right until
    // its list of kids is known.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>",
        "",
        "<< /Type /Outlines /First 4 0 R /Last 4 0 R /Count 1 >>",
        "<< /Title (Last page) /Parent 3 0 R /Dest [" + std::to_string(firstPage + n - 1) + " 0 R /Fit] >>",
        "<< /Length 24 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream",
    };
    std::string nodeKids;
    for (int g = 0; g < nodes; g++) {
        std::string kids;
        for (int i = 0; i < 10; i++) {
            kids += std::to_string(firstPage + g * 10 + i) + " 0 R ";
        }
        nodeKids += std::to_string(firstNode + g) + " 0 R ";
        // Node 1 holds pages 11 to 20 and carries their size.
        std::string inherited = g == 1 ? BoxOfSize(MixedPageSize(11)) : "";
        objects.push_back("<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count 10 " + inherited + " >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + nodeKids + "] /Count " + std::to_string(n) + " >>";
    for (int p = 1; p <= n; p++) {
        // These pages must go without a box of their own, or they would not inherit the node's.
        std::string box = p >= 11 && p <= 20 ? "" : BoxOfSize(MixedPageSize(p));
        // Subtracting 1 first keeps page 10 in node 0 and puts page 11 in node 1.
        objects.push_back("<< /Type /Page /Parent " + std::to_string(firstNode + (p - 1) / 10) + " 0 R " + box +
                          " /Contents 5 0 R >>");
    }
    return AssemblePdf(objects);
}
