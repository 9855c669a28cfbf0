// engine_dump FILE [-full] [-render PATTERN] [-zoom Z] [-rotation R]
//             [-quality 0|1|2] [-silent] [-time] [-again Z] [-password PWD]
//             [-againtile] [-noblockcache] [-bands N]
// Dumps a document as XML, renders its pages to image files, or times the
// render of each page. -again renders each page a second time, at zoom Z,
// right after the first: the cost of a page already shown; with -againtile
// that second render is the page's top left quarter, as a tile. -noblockcache
// renders without MuPDF's large-block reuse, the "before" of the render
// benchmark. -bands N draws a page on at most N cores (1: one core, to
// compare with a renderer that draws on one). -rotation turns the timed
// renders only: the dump and the rendered files show pages unrotated.
#include "base/ImageDecoding.h"
#include "base/StrUtil.h"
#include "engines/BandedDraw.h"
#include "engines/EngineCreate.h"
#include "engines/EngineDump.h"
#include "engines/MupdfAllocator.h"
#include "engines/SystemFonts.h"

class CmdLinePassword : public PasswordUI {
  public:
    const char* pwd = nullptr;
    bool asked = false;
    char* GetPassword(const char*, const u8*, u8*, bool* saveKeyOut) override {
        *saveKeyOut = false;
        if (asked || !pwd) {
            return nullptr;
        }
        asked = true;
        return str::Dup(pwd);
    }
};

// tile: the page's top left quarter instead of the whole page
static bool TimeOneRender(EngineBase* engine, int pageNo, float zoom, int rotation, const char* label, bool tile) {
    RectF box = engine->PageMediabox(pageNo);
    RectF quarter(box.x, box.y, box.dx / 2, box.dy / 2);
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    RenderPageArgs args(pageNo, zoom, rotation, tile ? &quarter : nullptr);
    RenderedBitmap* bmp = engine->RenderPage(args);
    QueryPerformanceCounter(&t1);
    delete bmp;
    printf("%s %d: %.3f ms\n", label, pageNo, (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)freq.QuadPart);
    return bmp != nullptr;
}

// Renders every page without saving it and prints "page N: MS ms" per page,
// the figures the render benchmark compares; with againZoom > 0 also
// "again N: MS ms" for the same page rendered once more at that zoom.
static bool TimePageRenders(EngineBase* engine, float zoom, float againZoom, bool againTile, int rotation) {
    bool ok = true;
    for (int i = 1; i <= engine->PageCount(); i++) {
        ok &= TimeOneRender(engine, i, zoom, rotation, "page", false);
        if (againZoom > 0) {
            ok &= TimeOneRender(engine, i, againZoom, rotation, "again", againTile);
        }
    }
    return ok;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: engine_dump FILE [-full] [-render PATTERN] [-zoom Z] [-rotation R] [-quality Q] "
                        "[-silent] [-time] [-again Z] [-againtile] [-password PWD] [-noblockcache] [-bands N]\n");
        return 2;
    }
    const char* render = nullptr;
    float zoom = 1.f, againZoom = 0.f;
    int rotation = 0, quality = 1;
    bool full = false, silent = false, timePages = false, againTile = false;
    CmdLinePassword pwdUI;
    for (int i = 2; i < argc; i++) {
        bool hasArg = i + 1 < argc;
        if (str::Eq(argv[i], "-full")) {
            full = true;
        } else if (str::Eq(argv[i], "-silent")) {
            silent = true;
        } else if (str::Eq(argv[i], "-noblockcache")) {
            mupdfalloc::SetCacheEnabled(false);
        } else if (str::Eq(argv[i], "-bands") && hasArg) {
            SetBandWorkerLimit(atoi(argv[++i]));
        } else if (str::Eq(argv[i], "-time")) {
            timePages = true;
        } else if (str::Eq(argv[i], "-againtile")) {
            againTile = true;
        } else if (str::Eq(argv[i], "-again") && hasArg) {
            againZoom = (float)atof(argv[++i]);
        } else if (str::Eq(argv[i], "-render") && hasArg) {
            render = argv[++i];
        } else if (str::Eq(argv[i], "-zoom") && hasArg) {
            zoom = (float)atof(argv[++i]);
        } else if (str::Eq(argv[i], "-rotation") && hasArg) {
            rotation = atoi(argv[++i]);
        } else if (str::Eq(argv[i], "-quality") && hasArg) {
            quality = atoi(argv[++i]);
        } else if (str::Eq(argv[i], "-password") && hasArg) {
            pwdUI.pwd = argv[++i];
        }
    }
    // the image engines draw with GDI+
    Gdiplus::GdiplusStartupInput gdiplusInput;
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);
    // every kind the viewer opens, through the same factory
    EngineBase* engine = CreateEngineFromFile(argv[1], &pwdUI, quality);
    if (!engine) {
        fprintf(stderr, "Error: cannot open %s\n", argv[1]);
        Gdiplus::GdiplusShutdown(gdiplusToken);
        return 1;
    }
    bool ok = true;
    if (timePages) {
        ok = TimePageRenders(engine, zoom, againZoom, againTile, rotation);
    } else if (render) {
        ok = RenderDocumentToFiles(engine, render, zoom, silent);
    } else {
        DumpEngine(engine, full);
    }
    engine->Release();
    Gdiplus::GdiplusShutdown(gdiplusToken);
    DestroySystemFonts();
    return ok ? 0 : 1;
}
