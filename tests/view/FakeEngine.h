// Stand-ins for the view tests and benchmarks: an engine with fixed page
// boxes, a rotation-aware transform and canned page text, and a controller
// callback that records what the model tells its window.
#pragma once

#include <string>
#include <vector>

#include "view/DocController.h"

class FakeEngine : public EngineBase {
  public:
    std::vector<RectF> boxes;
    std::vector<std::wstring> texts;
    std::vector<std::vector<Rect>> coords;
    int extractCount = 0;

    // pages of the same size, in page units at 72 DPI
    FakeEngine(int nPages, SizeF pageSize);

    // Lays the text out in lines: each character 10 x 20 units, lines 30
    // apart, from (10, 10); a line break has no place (x = dx = 0).
    void SetPageText(int pageNo, const wchar_t* text);

    EngineBase* Clone() override;
    RectF PageMediabox(int pageNo) override;
    RenderedBitmap* RenderPage(RenderPageArgs& args) override;
    RectF Transform(const RectF& rect, int pageNo, float zoom, int rotation, bool inverse = false) override;
    ByteSlice GetFileData() override;
    bool SaveFileAs(const char* path) override;
    PageText ExtractPageText(int pageNo) override;
    bool HasClipOptimizations(int pageNo) override;
    char* GetProperty(DocumentProperty name) override;
    SmallArray<IPageElement*> GetElements(int pageNo) override;
    IPageElement* GetElementAtPos(int pageNo, PointF pt) override;
    bool BenchLoadPage(int pageNo) override;
};

// character cell of FakeEngine::SetPageText
constexpr int kFakeCharDx = 10;
constexpr int kFakeCharDy = 20;
constexpr int kFakeLineDy = 30;
constexpr int kFakeTextOrigin = 10;

class RecordingCallback : public ControllerCallback {
  public:
    std::vector<int> pageChanges;
    std::vector<int> renderRequests;
    std::vector<float> zoomUpdates;
    int repaints = 0;
    int scrollbarUpdates = 0;
    int cleanUps = 0;

    void PageNoChanged(DocController*, int pageNo) override;
    void UpdatePageInfoHelper(DocController*, float zoomVirtual) override;
    void GotoLink(IPageDestination*) override;
    void Repaint() override;
    void UpdateScrollbars(Size) override;
    void RequestRendering(int pageNo) override;
    void CleanUp(DisplayModel*) override;
    void RenderThumbnail(DisplayModel*, Size, OnBitmapRendered*) override;
    void FocusFrame(bool) override;
    void SaveDownload(const char*, ByteSlice) override;
};
