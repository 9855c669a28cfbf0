// EnginePs: a PostScript document shown through the PDF that Ghostscript
// made of it. Nearly everything goes to that inner engine; the file's
// bytes, saving and the properties that would describe the generated PDF
// are the PostScript file's own.
#include "engines/EnginePs.h"

#include "base/File.h"
#include "base/FileKinds.h"
#include "base/StrUtil.h"

// a gzip file starts with these two bytes
static const char kGzipMagic[] = "\x1f\x8b";

class EnginePs : public EngineBase {
  public:
    EngineBase* pdfEngine = nullptr; // one reference

    EnginePs() {
        kind = kindEnginePostScript;
        defaultExt = str::Dup(".ps");
        fileDPI = 96.f;
    }
    ~EnginePs() override {
        SafeEngineRelease(&pdfEngine);
    }

    EngineBase* Clone() override;
    RectF PageMediabox(int pageNo) override {
        return pdfEngine->PageMediabox(pageNo);
    }
    RectF PageContentBox(int pageNo, RenderTarget target) override {
        return pdfEngine->PageContentBox(pageNo, target);
    }
    RenderedBitmap* RenderPage(RenderPageArgs& args) override {
        return pdfEngine->RenderPage(args);
    }
    RectF Transform(const RectF& rect, int pageNo, float zoom, int rotation, bool inverse) override {
        return pdfEngine->Transform(rect, pageNo, zoom, rotation, inverse);
    }
    ByteSlice GetFileData() override {
        return FilePath() ? file::ReadFile(FilePath()) : ByteSlice();
    }
    bool SaveFileAs(const char* path) override {
        return FilePath() && file::Copy(path, FilePath(), false);
    }
    PageText ExtractPageText(int pageNo) override {
        return pdfEngine->ExtractPageText(pageNo);
    }
    bool HasClipOptimizations(int pageNo) override {
        return pdfEngine->HasClipOptimizations(pageNo);
    }
    char* GetProperty(DocumentProperty name) override;
    SmallArray<IPageElement*> GetElements(int pageNo) override {
        return pdfEngine->GetElements(pageNo);
    }
    IPageElement* GetElementAtPos(int pageNo, PointF pt) override {
        return pdfEngine->GetElementAtPos(pageNo, pt);
    }
    IPageDestination* GetNamedDest(const char* name) override {
        return pdfEngine->GetNamedDest(name);
    }
    IPageDestination* GetRemoteDest(const char* fragment) override {
        return pdfEngine->GetRemoteDest(fragment);
    }
    TocTree* GetToc() override {
        return pdfEngine->GetToc();
    }
    bool BenchLoadPage(int pageNo) override {
        return pdfEngine->BenchLoadPage(pageNo);
    }
    int PageAwaitingElements() override {
        return pdfEngine->PageAwaitingElements();
    }
    void ReadPageElements(int pageNo) override {
        pdfEngine->ReadPageElements(pageNo);
    }
    bool HandleLink(IPageDestination* dest, ILinkHandler* linkHandler) override {
        return pdfEngine->HandleLink(dest, linkHandler);
    }

    bool Load(const char* path);
    void TakeOver(EngineBase* pdf);
};

// the inner engine's layout and permissions become this engine's
void EnginePs::TakeOver(EngineBase* pdf) {
    pdfEngine = pdf;
    preferredLayout = pdf->preferredLayout;
    isRightToLeft = pdf->isRightToLeft;
    preferNonContinuous = pdf->preferNonContinuous;
    fileDPI = pdf->GetFileDPI();
    allowsPrinting = pdf->AllowsPrinting();
    allowsCopyingText = pdf->AllowsCopyingText();
    pageCount = pdf->PageCount();
}

bool EnginePs::Load(const char* path) {
    pageCount = 0;
    ReportIf(FilePath() || pdfEngine);
    if (!path) {
        return false;
    }
    SetFilePath(path);
    EngineBase* pdf = file::StartsWith(path, kGzipMagic) ? CreatePdfEngineFromGzippedPsFile(path)
                                                         : CreatePdfEngineFromPsFile(path);
    if (!pdf) {
        return false;
    }
    if (str::EndsWithI(path, ".eps")) {
        str::ReplaceWithCopy(&defaultExt, ".eps");
    }
    TakeOver(pdf);
    return true;
}

char* EnginePs::GetProperty(DocumentProperty name) {
    // these would describe the PDF we made, not the document
    DocumentProperty ofTheConversion[] = {kPropCreationDate, kPropModificationDate, kPropPdfVersion,
                                          kPropPdfProducer, kPropPdfFileStructure};
    if (!pdfEngine) {
        return nullptr;
    }
    for (DocumentProperty p : ofTheConversion) {
        if (p == name) {
            return nullptr;
        }
    }
    return pdfEngine->GetProperty(name);
}

EngineBase* EnginePs::Clone() {
    // The PDF lives in memory only and so does not clone: there is no copy
    // then. Converting again would run Ghostscript for up to its time-out
    // on the thread that asks (the print command asks on the UI thread).
    EngineBase* pdf = pdfEngine->Clone();
    if (!pdf) {
        return nullptr;
    }
    auto clone = new EnginePs();
    clone->SetFilePath(FilePath());
    str::ReplaceWithCopy(&clone->defaultExt, defaultExt);
    clone->TakeOver(pdf);
    return clone;
}

bool IsEnginePsSupportedFileType(Kind kind) {
    // the kind first: looking for Ghostscript reads the registry and the PATH
    return kind == kindFilePS && IsGhostscriptAvailable();
}

EngineBase* CreateEnginePsFromFile(const char* path) {
    auto engine = new EnginePs();
    if (!engine->Load(path)) {
        engine->Release();
        return nullptr;
    }
    return engine;
}
