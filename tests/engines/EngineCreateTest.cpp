// The engine factory: which engine opens a file, by name and then content,
// and the render-quality level every engine gets.
#include <gtest/gtest.h>

#include <string>

#include "core/GlobalPrefs.h"
#include "base/File.h"
#include "base/Threading.h"
#include "base/WinUtil.h"
#include "engines/EngineCreate.h"
#include "engines/EngineMupdf.h"

#include "../TestFixtures.h"

namespace {

struct Released {
    EngineBase* e;
    explicit Released(EngineBase* e) : e(e) {
    }
    ~Released() {
        if (e) {
            e->Release();
        }
    }
};

// A settings record installed for one test; the UI thread is this thread.
class WithSettings {
  public:
    explicit WithSettings(int quality) {
        RememberMainThreadId();
        prefs = ParseGlobalPrefs("");
        prefs->RenderQuality = quality;
        gGlobalPrefs = prefs;
    }
    ~WithSettings() {
        gGlobalPrefs = nullptr;
        DeleteGlobalPrefs(prefs);
    }
    GlobalPrefs* prefs;
};

struct LoadArgs {
    const char* path;
    int quality = -100;
};

void LoadOnWorker(LoadArgs* a) {
    EngineBase* e = CreateEngineFromFile(a->path, nullptr);
    a->quality = e ? e->renderQuality : -1;
    if (e) {
        e->Release();
    }
}

} // namespace

TEST(EngineCreate, RoutesByNameThenByContent) {
    struct Case {
        const char* fixture;
        Kind engineKind; // null: no engine
    } cases[] = {
        {"engine.pdf", kindEngineMupdf},
        // unknown extension: opened by its content
        {"pdf/no-ext-pdf.dat", kindEngineMupdf},
        // an FB2Z archive opens only with exactly one entry
        {"fb2z/one.fb2z", kindEngineMupdf},
        {"fb2z/two.fb2z", nullptr},
        {"img/notimage.png", nullptr},
        {"img/png-named.dat", kindEngineImage},
        {"imgdir", kindEngineImageDir},
        {"comic/comic.cb7", kindEngineComicBooks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Released e(CreateEngineFromFile(FixturePath(c.fixture).c_str(), nullptr));
        EXPECT_EQ(e.e ? e.e->kind : nullptr, c.engineKind);
    }
}

TEST(EngineCreate, KeepsTheKindsExtensionAndTheArchivesPath) {
    std::string pdf = FixturePath("engine.pdf");
    Released e(CreateEngineMupdfFromFile(pdf.c_str(), kindFilePDF, 0, nullptr));
    ASSERT_TRUE(e.e);
    EXPECT_STREQ(e.e->defaultExt, ".pdf");
    EXPECT_EQ(((EngineMupdf*)e.e)->displayDPI, 96); // a dpi below 70 is not believable

    std::string fb2z = FixturePath("fb2z/one.fb2z");
    Released f(CreateEngineFromFile(fb2z.c_str(), nullptr));
    ASSERT_TRUE(f.e);
    EXPECT_STREQ(f.e->FilePath(), fb2z.c_str());
    EXPECT_GE(f.e->PageCount(), 1);
}

TEST(EngineCreate, RenderQualityFromCallerOrSettings) {
    std::string pdf = FixturePath("engine.pdf");
    struct Case {
        int fromCaller;
        int settings; // -1: no settings record
        int expected;
    } cases[] = {
        {kRenderQualityFromSettings, -1, 1}, {kRenderQualityFromSettings, 2, 2}, {kRenderQualityFromSettings, 7, 2},
        {kRenderQualityFromSettings, -4, 0}, {0, 2, 0}, {5, -1, 2}, {-3, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromCaller << " " << c.settings);
        WithSettings* s = c.settings != -1 ? new WithSettings(c.settings) : nullptr;
        Released e(CreateEngineFromFile(pdf.c_str(), nullptr, c.fromCaller));
        ASSERT_TRUE(e.e);
        EXPECT_EQ(e.e->renderQuality, c.expected);
        delete s;
    }
}

TEST(EngineCreate, LoadingThreadNeverReadsTheSettings) {
    // the UI thread owns the record and may replace it at any time: a
    // loading thread that asks for the settings' level gets the standard one
    WithSettings s(2);
    std::string pdf = FixturePath("engine.pdf");
    LoadArgs args{pdf.c_str()};
    HANDLE h = StartThread(MkFnCallback(LoadOnWorker, &args));
    ASSERT_TRUE(h);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_EQ(args.quality, 1);
}

TEST(EngineCreate, StreamsAndDataGetTheStandardLevel) {
    WithSettings s(0);
    ByteSlice pdf = file::ReadFile(FixturePath("engine.pdf").c_str());
    ASSERT_TRUE(pdf.d);
    Released e(CreateEngineMupdfFromData(pdf, "x.pdf", nullptr));
    free(pdf.d);
    ASSERT_TRUE(e.e);
    EXPECT_EQ(e.e->renderQuality, 1);
    EXPECT_EQ(e.e->FilePath(), nullptr);
    EXPECT_TRUE(AsEngineMupdf(e.e));
    EXPECT_TRUE(EngineSupportsAnnotations(e.e));
    EXPECT_FALSE(EngineHasUnsavedAnnotations(e.e));
    EXPECT_FALSE(AsEngineMupdf(nullptr));
}

TEST(EngineCreate, SupportedKinds) {
    EXPECT_TRUE(IsSupportedFileType(kindFilePDF));
    EXPECT_TRUE(IsSupportedFileType(kindFileFb2z));
    EXPECT_TRUE(IsSupportedFileType(kindFilePng));
    EXPECT_TRUE(IsSupportedFileType(kindFileCbr));
    EXPECT_FALSE(IsSupportedFileType(kindDirectory));
    EXPECT_FALSE(IsSupportedFileType(nullptr));
    EXPECT_FALSE(IsMupdfEngineSupportedFileType(kindFilePng));
}
