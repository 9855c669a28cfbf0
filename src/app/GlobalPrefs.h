// The settings record. For now it holds only the fields the lower layers read,
// with their defaults; the settings file reader fills the full record later.
#pragma once

// how reflowable documents (ebooks) are laid out
struct EBookUI {
    float FontSize = 0;
    float LayoutDx = 0;
    float LayoutDy = 0;
    bool IgnoreDocumentCSS = false;
    // UTF-8, owned by the record
    char* CustomCSS = nullptr;
};

// render quality levels of RenderQuality
constexpr int kRenderQualityFast = 0;
constexpr int kRenderQualityStandard = 1;
constexpr int kRenderQualityHigh = 2;

struct GlobalPrefs {
    int RenderQuality = kRenderQualityStandard;
    struct EBookUI EBookUI;
    bool HomePageSortByFrequentlyRead = false;
    bool RememberOpenedFiles = true;
};

// lives from start-up to exit; points at a record with the defaults until
// the settings file is read
extern GlobalPrefs* gGlobalPrefs;
