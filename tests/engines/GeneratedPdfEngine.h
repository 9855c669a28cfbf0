// Opens a PDF that a test generated, through the MuPDF engine.
#pragma once

#include <string>
#include <vector>

#include "base/StrConv.h"
#include "engines/EngineMupdf.h"

#include "../view/PdfMaker.h"

// the engine of the file pdf written under name, or null
inline EngineMupdf* OpenPdfText(const char* name, const std::string& pdf) {
    std::string path = TempPdfPath(name);
    if (!WritePdf(path.c_str(), pdf)) {
        return nullptr;
    }
    auto e = new EngineMupdf();
    bool ok = e->Load(path.c_str(), nullptr);
    // small files are read whole: the engine needs the file no more, and a
    // document left in the temporary folder would be other tests' neighbour
    DeleteFileW(ToWStrTemp(path.c_str()));
    if (!ok) {
        e->Release();
        return nullptr;
    }
    return e;
}

// pages of the given contents (MakePdf)
inline EngineMupdf* OpenGenerated(const char* name, const std::vector<std::string>& pages) {
    return OpenPdfText(name, MakePdf(pages));
}
