// The MuPDF engine on generated documents: opening, passwords and keys,
// rendering at the three quality levels, text and links.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>


#include "base/ComStream.h"
#include "base/File.h"
#include "base/GdiBitmap.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "engines/DocumentKey.h"
#include "engines/EngineMupdf.h"
#include "engines/PageListCache.h"

#include <psapi.h>

#include "../TestFixtures.h"
#include "GeneratedPdfEngine.h"
#include "../base/TempFolder.h"
#include "PdbBuilder.h"
#include "RenderedPixels.h"

// MuPDF declares these privately
extern "C" fz_pixmap* fz_load_jxr(fz_context* ctx, const unsigned char* data, size_t size);

namespace {

EngineMupdf* Open(const char* name, PasswordUI* ui = nullptr) {
    auto e = new EngineMupdf();
    if (!e->Load(FixturePath(name).c_str(), ui)) {
        e->Release();
        return nullptr;
    }
    return e;
}

// Gives the passwords in order, then gives up; counts the prompts.
class FakePasswordUI : public PasswordUI {
  public:
    std::vector<std::string> passwords;
    bool remember = false;
    int calls = 0;
    // when set: offer this remembered key instead of a password
    const u8* key = nullptr;
    char* GetPassword(const char*, const u8*, u8* keyOut, bool* saveKeyOut) override {
        calls++;
        if (key) {
            memcpy(keyOut, key, kDocumentKeySize);
            *saveKeyOut = true;
            return nullptr;
        }
        *saveKeyOut = remember;
        if ((size_t)calls > passwords.size()) {
            *saveKeyOut = false;
            return nullptr;
        }
        return str::Dup(passwords[calls - 1].c_str());
    }
};


// average of the three channels for pixels x0 to x1 (exclusive) of row y
std::vector<int> Row(RenderedBitmap* bmp, int y, int x0, int x1) {
    std::vector<u32> px = Pixels(bmp);
    std::vector<int> res;
    if (px.empty()) {
        ADD_FAILURE() << "pixels not readable";
        return res;
    }
    for (int x = x0; x < x1; x++) {
        u32 c = px[(size_t)y * (size_t)bmp->GetSize().dx + (size_t)x];
        res.push_back((int)((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3);
    }
    return res;
}

RenderedBitmap* Render(EngineMupdf* e, int page, float zoom, int rotation = 0, int quality = 1,
                       RenderTarget target = RenderTarget::View) {
    e->renderQuality = quality;
    RenderPageArgs args(page, zoom, rotation, nullptr, target);
    return e->RenderPage(args);
}

} // namespace

TEST(EngineMupdf, OpensPagesAndBoxes) {
    EngineMupdf* e = Open("engine.pdf");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, kindEngineMupdf);
    EXPECT_EQ(e->PageCount(), 3);
    EXPECT_TRUE(e->PageMediabox(1).Equals(RectF(0, 0, 200, 100)));
    EXPECT_TRUE(e->PageMediabox(2).Equals(RectF(0, 0, 100, 200))); // rotated page
    EXPECT_EQ(e->preferredLayout, 2);
    EXPECT_FALSE(e->IsPasswordProtected());
    EXPECT_NE(e->outline, nullptr);
    EXPECT_TRUE(e->PageMediabox(4).IsEmpty()); // soft assertion, neutral value
    EXPECT_EQ(e->GetFzPageInfo(0, true), nullptr);
    e->Release();
}

TEST(EngineMupdf, SmallFileIsReadWholeAndNotKeptOpen) {
    TempFolder dir;
    std::wstring copy = dir.dir + L"\\copy.pdf";
    ASSERT_TRUE(CopyFileW(ToWStrTemp(FixturePath("engine.pdf").c_str()), copy.c_str(), TRUE));
    auto e = new EngineMupdf();
    ASSERT_TRUE(e->Load(ToUtf8Temp(copy.c_str()), nullptr));
    // deletable at once, and every page still comes from the bytes read
    ASSERT_TRUE(DeleteFileW(copy.c_str()));
    EXPECT_EQ(e->PageCount(), 3);
    for (int page = 1; page <= 3; page++) {
        RenderedBitmap* bmp = Render(e, page, 1.f);
        EXPECT_NE(bmp, nullptr) << page;
        delete bmp;
    }
    e->Release();
}

namespace {

// two blue pages and an unused stream of padding bytes: a file of about
// size bytes (no cross-reference table: MuPDF rebuilds it)
std::string PaddedPdf(size_t size) {
    std::string content = "0 0 1 rg 10 10 80 80 re f";
    std::string pdf = "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                      "2 0 obj <</Type/Pages/Kids[4 0 R 5 0 R]/Count 2>> endobj\n"
                      "3 0 obj <</Length " + std::to_string(content.size()) + ">>\nstream\n" + content +
                      "\nendstream endobj\n"
                      "4 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 3 0 R>> endobj\n"
                      "5 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 3 0 R>> endobj\n";
    std::string padding(size, 'x');
    pdf += "6 0 obj <</Length " + std::to_string(padding.size()) + ">>\nstream\n" + padding + "\nendstream endobj\n";
    return pdf + "trailer <</Root 1 0 R>>\n%%EOF\n";
}

// true when another program could open the file for itself alone
bool OpensExclusively(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(h);
    return true;
}

} // namespace

// A large document is read from its file while it is shown, not copied into
// memory; and another program may still move the file aside, write a new
// one in its place and delete the old one meanwhile: the pages shown keep
// coming from the bytes opened.
TEST(EngineMupdf, LargeFileIsReadFromDiskAndMayBeMovedAndDeletedMeanwhile) {
    TempFolder dir;
    std::wstring path = dir.dir + L"\\large.pdf";
    std::wstring aside = dir.dir + L"\\large.old";
    const size_t size = 3 * (size_t)kMaxFileSizeReadWhole;
    std::string pdf = PaddedPdf(size);
    ASSERT_TRUE(file::WriteFile(ToUtf8Temp(path.c_str()), {(u8*)pdf.data(), pdf.size()}));
    auto e = new EngineMupdf();
    ASSERT_TRUE(e->Load(ToUtf8Temp(path.c_str()), nullptr));
    // held open to be read from, not read whole into memory
    EXPECT_FALSE(OpensExclusively(path));
    ASSERT_EQ(e->PageCount(), 2);
    ASSERT_TRUE(MoveFileExW(path.c_str(), aside.c_str(), 0)) << GetLastError();
    EXPECT_TRUE(file::WriteFile(ToUtf8Temp(path.c_str()), {(u8*)pdf.data(), 1000}));
    RenderedBitmap* bmp = Render(e, 2, 1.f);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(Row(bmp, 50, 50, 51)[0], 0xFF / 3);
    delete bmp;
    EXPECT_TRUE(DeleteFileW(aside.c_str())) << GetLastError();
    e->Release();
}

TEST(EngineMupdf, BadInputFailsCleanly) {
    const char* bad[] = {"garbage.pdf", "empty.pdf", "truncated.pdf", "missing.pdf"};
    for (const char* name : bad) {
        EngineMupdf* e = Open(name);
        if (e) {
            // MuPDF may repair a truncated file; it must then be usable
            EXPECT_GE(e->PageCount(), 1) << name;
            e->Release();
        }
    }
    EngineMupdf* junk = Open("junk.pdf");
    ASSERT_NE(junk, nullptr);
    EXPECT_EQ(junk->PageCount(), 3);
    junk->Release();
    // an object suffix on a document that is not PDF fails without touching it
    std::string txtObj = FixturePath("markup.txt") + ":7";
    auto e = new EngineMupdf();
    EXPECT_FALSE(e->Load(txtObj.c_str(), nullptr));
    e->Release();
}

TEST(EngineMupdf, FailedContextFailsTheLoad) {
    const char* saved = gMupdfContextVersion;
    gMupdfContextVersion = "0.0.0";
    auto e = new EngineMupdf();
    gMupdfContextVersion = saved;
    EXPECT_EQ(e->ctx, nullptr);
    EXPECT_FALSE(e->Load(FixturePath("engine.pdf").c_str(), nullptr));
    EXPECT_EQ(e->Clone(), nullptr);
    e->Release();
}

TEST(EngineMupdf, TextFileShowsMarkupLiterally) {
    EngineMupdf* e = Open("markup.txt");
    ASSERT_NE(e, nullptr);
    PageText pt = e->ExtractPageText(1);
    ASSERT_GT(pt.len, 0);
    std::wstring text(pt.text, pt.len);
    EXPECT_NE(text.find(L"a < b && c > d then <tag>"), std::wstring::npos);
    pt.Free();
    e->Release();
}

TEST(EngineMupdf, PalmDatabasesOpenAsHtml) {
    TempFolder dir;
    std::string text = "Palm text & more";
    std::string pdb = BuildPdb("TEXtREAd", {PalmDocHeader(1, (uint32_t)text.size(), 1), text});
    std::string garbage = "not a database at all, not even close to one";
    std::string book = ToUtf8Temp((dir.dir + L"\\book.PDB").c_str());
    std::string bad = ToUtf8Temp((dir.dir + L"\\bad.pdb").c_str());
    ASSERT_TRUE(file::WriteFile(book.c_str(), ByteSlice((const u8*)pdb.data(), pdb.size())));
    ASSERT_TRUE(file::WriteFile(bad.c_str(), ByteSlice((const u8*)garbage.data(), garbage.size())));

    auto e = new EngineMupdf();
    ASSERT_TRUE(e->Load(book.c_str(), nullptr));
    PageText pt = e->ExtractPageText(1);
    EXPECT_NE(std::wstring(pt.text, pt.len).find(L"Palm text & more"), std::wstring::npos);
    pt.Free();
    e->Release();

    e = new EngineMupdf();
    EXPECT_FALSE(e->Load(bad.c_str(), nullptr));
    e->Release();
    ResetTempAllocator();
}

TEST(EngineMupdf, PasswordsAndRememberedKeys) {
    for (const char* name : {"encrypted-aes.pdf", "encrypted-rc4.pdf"}) {
        EXPECT_EQ(Open(name), nullptr) << "no PasswordUI";
        FakePasswordUI ui;
        ui.passwords = {"wrong", "user"};
        ui.remember = true;
        EngineMupdf* e = Open(name, &ui);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(ui.calls, 2);
        EXPECT_TRUE(e->IsPasswordProtected());
        ASSERT_NE(e->decryptionKey, nullptr);
        // 96 lower-case hex digits: the file's MD5, then the document key
        // (the settings file stores them protected)
        ASSERT_EQ(str::Len(e->decryptionKey), (size_t)96);
        std::string lower = e->decryptionKey;
        for (char& c : lower) {
            c = (char)tolower((u8)c);
        }
        EXPECT_EQ(lower, e->decryptionKey);
        u8 digest[kFileDigestSize], key[kDocumentKeySize], md5[kFileDigestSize];
        ASSERT_TRUE(str::HexToBytes(std::string(e->decryptionKey, 32).c_str(), digest, kFileDigestSize));
        ASSERT_TRUE(str::HexToBytes(e->decryptionKey + 32, key, kDocumentKeySize));
        std::string file = ReadFixture(name);
        fz_md5 state;
        fz_md5_init(&state);
        fz_md5_update(&state, (const unsigned char*)file.data(), file.size());
        fz_md5_final(&state, md5);
        EXPECT_EQ(0, memcmp(digest, md5, sizeof(md5)));

        // Clone opens with the key, without asking
        EngineBase* clone = e->Clone();
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->PageCount(), 3);
        clone->Release();
        e->Release();

        FakePasswordUI keyUI;
        keyUI.key = key;
        e = Open(name, &keyUI);
        ASSERT_NE(e, nullptr) << "remembered key";
        EXPECT_EQ(keyUI.calls, 1);
        PageText pt = e->ExtractPageText(1);
        EXPECT_EQ(std::wstring(pt.text, pt.len), L"Hello World\n");
        pt.Free();
        e->Release();

        key[0] ^= 1; // a forged or stale key is refused
        EXPECT_EQ(Open(name, &keyUI), nullptr);

        FakePasswordUI giveUp;
        EXPECT_EQ(Open(name, &giveUp), nullptr);
        EXPECT_EQ(giveUp.calls, 1);
    }
}

TEST(EngineMupdf, QualityLevelsAndHairline) {
    EngineMupdf* e = Open("engine.pdf");
    ASSERT_NE(e, nullptr);
    // the hairline at x = 100.25: level 0 draws it 1.2 px wide without
    // anti-aliasing (pure black and white), level 1 1 px wide anti-aliased
    RenderedBitmap* l0 = Render(e, 1, 1.f, 0, 0);
    RenderedBitmap* l1 = Render(e, 1, 1.f, 0, 1);
    ASSERT_TRUE(l0 && l1);
    EXPECT_EQ(l0->GetSize(), Size(200, 100));
    std::vector<int> r0 = Row(l0, 70, 97, 104);
    std::vector<int> r1 = Row(l1, 70, 97, 104);
    int dark0 = 0, partial0 = 0, partial1 = 0;
    for (int v : r0) {
        dark0 += v < 10;
        partial0 += v >= 10 && v <= 245;
    }
    for (int v : r1) {
        partial1 += v >= 10 && v <= 245;
    }
    EXPECT_EQ(partial0, 0);
    EXPECT_GE(dark0, 1);
    EXPECT_LE(dark0, 2);
    EXPECT_GE(partial1, 1);

    // level 2 supersamples view renders only, and only up to 4800 px
    RenderedBitmap* l2 = Render(e, 1, 1.f, 0, 2);
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(l2->GetSize(), Size(200, 100));
    EXPECT_NE(Row(l2, 70, 97, 104), r1);
    RenderedBitmap* p1 = Render(e, 1, 1.f, 0, 1, RenderTarget::Print);
    RenderedBitmap* p2 = Render(e, 1, 1.f, 0, 2, RenderTarget::Print);
    EXPECT_EQ(Row(p1, 70, 97, 104), Row(p2, 70, 97, 104));
    RenderedBitmap* big1 = Render(e, 1, 24.5f, 0, 1);
    RenderedBitmap* big2 = Render(e, 1, 24.5f, 0, 2);
    ASSERT_TRUE(big1 && big2);
    EXPECT_EQ(big2->GetSize(), Size(4900, 2450));
    EXPECT_EQ(Row(big1, 1000, 2440, 2470), Row(big2, 1000, 2440, 2470));
    for (RenderedBitmap* b : {l0, l1, l2, p1, p2, big1, big2}) {
        delete b;
    }
    e->Release();
}

TEST(EngineMupdf, RotationAndTransform) {
    EngineMupdf* e = Open("engine.pdf");
    ASSERT_NE(e, nullptr);
    RenderedBitmap* r90 = Render(e, 1, 1.f, 90);
    RenderedBitmap* r450 = Render(e, 1, 1.f, 450);
    ASSERT_TRUE(r90 && r450);
    EXPECT_EQ(r90->GetSize(), Size(100, 200));
    EXPECT_EQ(r450->GetSize(), Size(100, 200));
    std::vector<u32> a = Pixels(r90);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, Pixels(r450));
    delete r90;
    delete r450;
    RectF r = e->Transform(RectF(10, 20, 30, 40), 1, 2.f, 0);
    EXPECT_TRUE(r.Equals(RectF(20, 40, 60, 80)));
    RectF back = e->Transform(r, 1, 2.f, 0, true);
    EXPECT_TRUE(back.Equals(RectF(10, 20, 30, 40)));
    EXPECT_TRUE(e->Transform(RectF(10, 20, 30, 40), 1, 0.f, 0).Equals(RectF(10, 20, 30, 40)));
    e->Release();
}

TEST(EngineMupdf, PalettePagesAreEightBit) {
    EngineMupdf* e = Open("pages500.pdf");
    ASSERT_NE(e, nullptr);
    RenderedBitmap* bmp = Render(e, 1, 0.5f);
    ASSERT_NE(bmp, nullptr);
    DIBSECTION ds{};
    ASSERT_TRUE(GetObjectW(bmp->GetBitmap(), sizeof(ds), &ds));
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 8);
    delete bmp;
    e->Release();
}

// a pseudo-random colour, distinct for each i below 256
static u32 Scattered(int i) {
    u32 v = (u32)i * 0x2545F491u;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return v & 0xFFFFFFu;
}

// The bitmap made from a pixmap must hold exactly what the plain method
// gives: palette entries in the order colours first appear with each pixel
// its index, or, past 256 colours, MuPDF's own conversion to BGRA.
TEST(EngineMupdf, PixmapConversionKeepsEveryByte) {
    struct Case {
        const char* name;
        int w, h;
        // RGBA of pixel (x, y)
        u32 (*pixel)(int x, int y);
        int bits;
    };
    const Case cases[] = {
        // gray runs, then colours whose hashes share slots, in an odd width
        {"few colours", 37, 23,
         [](int x, int y) -> u32 {
             int k = (x / 3 + y * 7) % 200;
             u32 c = k < 40 ? 0x010101u * (u32)(k * 6) : 0x000100u * (u32)k + (u32)(k % 5) + 0x010000u * (u32)(k % 3);
             return c | ((u32)(x * 11 + y) & 0xFF) << 24;
         },
         8},
        // exactly 256 colours, scattered over the colour cube
        {"256 colours", 16, 16, [](int x, int y) -> u32 { return Scattered(x * 16 + y) | 0xFF000000u; }, 8},
        // a 257th colour in the very last pixel
        {"257 colours", 16, 17,
         [](int x, int y) -> u32 { return (y < 16 ? Scattered(x * 16 + y) : x == 15 ? 0x0000FFu : Scattered(0)) | 0xFF000000u; },
         32},
        // a photograph: smooth gradients, many colours, varying alpha
        {"photo", 61, 40,
         [](int x, int y) -> u32 {
             return (u32)(x * 4) | (u32)(y * 6) << 8 | (u32)((x * y) % 251) << 16 | (u32)(255 - x) << 24;
         },
         32},
    };
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fz_pixmap* pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), c.w, c.h, nullptr, 1);
        for (int y = 0; y < c.h; y++) {
            for (int x = 0; x < c.w; x++) {
                u32 v = c.pixel(x, y);
                memcpy(pix->samples + (size_t)y * (size_t)pix->stride + (size_t)x * 4, &v, 4);
            }
        }
        // the plain method
        std::vector<u32> palette; // 0x00RRGGBB as GDI's RGBQUAD
        std::vector<u8> expected;
        size_t rowBytes = ((size_t)c.w + 3) / 4 * 4;
        if (c.bits == 8) {
            expected.assign(rowBytes * (size_t)c.h, 0);
            for (int y = 0; y < c.h; y++) {
                for (int x = 0; x < c.w; x++) {
                    const u8* p = pix->samples + (size_t)y * (size_t)pix->stride + (size_t)x * 4;
                    u32 q = (u32)p[0] << 16 | (u32)p[1] << 8 | p[2];
                    size_t i = 0;
                    while (i < palette.size() && palette[i] != q) {
                        i++;
                    }
                    if (i == palette.size()) {
                        palette.push_back(q);
                    }
                    expected[(size_t)y * rowBytes + (size_t)x] = (u8)i;
                }
            }
            ASSERT_LE(palette.size(), 256u);
        } else {
            fz_pixmap* bgra = fz_convert_pixmap(ctx, pix, fz_device_bgr(ctx), nullptr, nullptr, fz_default_color_params, 1);
            expected.assign(bgra->samples, bgra->samples + (size_t)bgra->stride * (size_t)c.h);
            fz_drop_pixmap(ctx, bgra);
        }

        RenderedBitmap* bmp = PixmapToRenderedBitmap(ctx, pix);
        ASSERT_NE(bmp, nullptr);
        DIBSECTION ds{};
        ASSERT_TRUE(GetObjectW(bmp->GetBitmap(), sizeof(ds), &ds));
        EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bits);
        ASSERT_EQ((size_t)ds.dsBm.bmWidthBytes * (size_t)c.h, expected.size());
        const u8* bits = (const u8*)ds.dsBm.bmBits;
        if (c.bits == 8) {
            RGBQUAD table[256]{};
            HDC hdc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(hdc, bmp->GetBitmap());
            UINT n = GetDIBColorTable(hdc, 0, 256, table);
            SelectObject(hdc, old);
            DeleteDC(hdc);
            ASSERT_GE(n, palette.size());
            for (size_t i = 0; i < palette.size(); i++) {
                u32 q = (u32)table[i].rgbRed << 16 | (u32)table[i].rgbGreen << 8 | table[i].rgbBlue;
                EXPECT_EQ(q, palette[i]) << "palette entry " << i;
            }
            // pad bytes are never read: compare the pixels only
            for (int y = 0; y < c.h; y++) {
                const u8* row = bits + (size_t)y * rowBytes;
                ASSERT_TRUE(std::equal(row, row + c.w, expected.begin() + (ptrdiff_t)((size_t)y * rowBytes))) << "row " << y;
            }
        } else {
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bits));
        }
        delete bmp;
        fz_drop_pixmap(ctx, pix);
    }
    fz_drop_context(ctx);
}

TEST(EngineMupdf, AbortedRenderYieldsNull) {
    EngineMupdf* e = Open("heavy.pdf");
    ASSERT_NE(e, nullptr);
    AbortCookie* cookie = nullptr;
    RenderPageArgs args(1, 4.f, 0, nullptr, RenderTarget::View, &cookie);
    HANDLE t = CreateThread(nullptr, 0, [](void* p) -> DWORD {
        auto slot = (AbortCookie* volatile*)p;
        while (!*slot) {
            Sleep(0);
        }
        Sleep(20);
        (*slot)->Abort();
        return 0;
    }, &cookie, 0, nullptr);
    RenderedBitmap* bmp = e->RenderPage(args);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_EQ(bmp, nullptr);
    // the recording it stopped is a partial page: never kept for later
    EXPECT_FALSE(e->pageLists->Has(1));
    delete bmp;
    delete cookie;
    e->Release();
}

TEST(EngineMupdf, PageTextAndLinks) {
    EngineMupdf* e = Open("engine.pdf");
    ASSERT_NE(e, nullptr);
    PageText pt = e->ExtractPageText(1);
    ASSERT_EQ(std::wstring(pt.text, pt.len), L"Hello World\n");
    EXPECT_FALSE(pt.coords[0].IsEmpty());
    EXPECT_TRUE(pt.coords[pt.len - 1].IsZero());
    EXPECT_LT(pt.coords[0].x, pt.coords[1].x);
    pt.Free();

    ASSERT_TRUE(e->BenchLoadPage(3));
    SmallArray<IPageElement*> els = e->GetElements(3);
    int realLinks = 0, wrapped = 0, mail = 0;
    for (IPageElement* el : els) {
        ASSERT_EQ(el->GetKind(), kindPageElementDest);
        const char* v = el->GetValue();
        realLinks += str::Eq(v, "https://link.example.com/");
        wrapped += str::Eq(v, "https://example.com/a/long/path.html");
        mail += str::Eq(v, "mailto:joe@example.org");
    }
    EXPECT_EQ(realLinks, 1);
    EXPECT_EQ(wrapped, 2);
    EXPECT_EQ(mail, 1);
    IPageElement* at = e->GetElementAtPos(3, PointF(20, 20));
    ASSERT_NE(at, nullptr);
    EXPECT_STREQ(at->GetValue(), "https://link.example.com/");
    EXPECT_EQ(e->GetElementAtPos(3, PointF(290, 95)), nullptr);
    e->Release();
}

// A found address is left out when a link annotation covers a quarter of it
// or more: the page's first address lies 42% under a link, the second 12%.
// The page text as search and copying get it: one space between words, no
// space before a line's end, a character beyond U+FFFF as two units with
// one rectangle each, a noncharacter as "?".
TEST(EngineMupdf, PageTextSpacesAndCharactersBeyondTheBasicPlane) {
    std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
                       "1 begincodespacerange <00> <FF> endcodespacerange 4 beginbfchar <41> <0041> <42> <0042> "
                       "<58> <D83DDE00> <59> <FFFE> endbfchar endcmap CMapName currentdict /CMap defineresource pop "
                       "end end";
    std::string content = "BT /F1 12 Tf 20 100 Td (A  BXY ) Tj ET BT /F1 12 Tf 20 60 Td (B ) Tj ET";
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream",
    };
    EngineMupdf* e = OpenPdfText("pagetext.pdf", AssemblePdf(objs));
    ASSERT_NE(e, nullptr);
    PageText pt = e->ExtractPageText(1);
    std::wstring text(pt.text, pt.len);
    EXPECT_EQ(text, L"A B\xD83D\xDE00?\nB\n");
    size_t smile = text.find(L'\xD83D');
    ASSERT_NE(smile, std::wstring::npos);
    EXPECT_EQ(pt.coords[smile], pt.coords[smile + 1]);
    EXPECT_FALSE(pt.coords[smile].IsEmpty());
    pt.Free();
    e->Release();
}

TEST(EngineMupdf, AddressesUnderLinksAreNotAddedTwice) {
    EngineMupdf* e = Open("textlinks.pdf");
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->BenchLoadPage(1));
    struct {
        const char* value;
        int count;
    } cases[] = {
        {"https://one.example.net/", 1},
        {"https://two.example.net/", 1},
        {"https://covered.example.com/", 0},
        {"https://uncover.example.com/", 1},
    };
    SmallArray<IPageElement*> els = e->GetElements(1);
    EXPECT_EQ(els.Isize(), 3);
    for (auto& c : cases) {
        int n = 0;
        for (IPageElement* el : els) {
            n += str::Eq(el->GetValue(), c.value);
        }
        EXPECT_EQ(n, c.count) << c.value;
    }
    // the uncovered address is found beside its link, the covered one is not
    IPageElement* at = e->GetElementAtPos(1, PointF(60, 45));
    ASSERT_NE(at, nullptr);
    EXPECT_STREQ(at->GetValue(), "https://uncover.example.com/");
    at = e->GetElementAtPos(1, PointF(150, 15));
    EXPECT_EQ(at, nullptr);
    e->Release();
}

TEST(EngineMupdf, JpegXrWithoutCodecThrowsOurError) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    const unsigned char bytes[] = {0x49, 0x49, 0xBC, 0x01, 0, 0, 0, 0};
    std::string msg;
    fz_try(ctx) {
        fz_pixmap* pix = fz_load_jxr(ctx, bytes, sizeof(bytes));
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        msg = fz_caught_message(ctx);
    }
    EXPECT_EQ(msg, "JPEG-XR codec is not available");
    fz_drop_context(ctx);
}

// what 400 renders may add to the private bytes
constexpr i64 kFlatMemorySlack = 8 * 1024 * 1024;

TEST(EngineMupdf, MemoryStaysFlatOverManyPages) {
    EngineMupdf* e = Open("pages500.pdf");
    ASSERT_NE(e, nullptr);
    auto privateBytes = [] {
        PROCESS_MEMORY_COUNTERS_EX pmc{};
        GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*)&pmc, sizeof(pmc));
        return (i64)pmc.PrivateUsage;
    };
    i64 at100 = 0;
    i64 bitmapBytes = 0;
    for (int i = 1; i <= e->PageCount(); i++) {
        RenderedBitmap* bmp = Render(e, i, 0.5f);
        ASSERT_NE(bmp, nullptr) << i;
        bitmapBytes = (i64)bmp->GetSize().dx * bmp->GetSize().dy * 4;
        delete bmp;
        if (i == 100) {
            at100 = privateBytes();
        }
    }
    i64 growth = privateBytes() - at100;
    // page records keep their pages: a little per page is fine, a leaked
    // bitmap per page (400 of them) is not
    printf("private bytes grew by %lld KB over %d pages; one bitmap is %lld KB\n", growth / 1024,
           e->PageCount() - 100, bitmapBytes / 1024);
    EXPECT_LT(growth, kFlatMemorySlack);
    EXPECT_LT(kFlatMemorySlack, (e->PageCount() - 100) * bitmapBytes / 4);
    e->Release();
}

// The first view render of a page draws from the contents it recorded for
// the text pass; later renders run the page directly. Both must give the
// same pixels, and the first must leave the page's links loaded.
TEST(EngineMupdf, FirstRenderMatchesLaterRendersAndLoadsThePage) {
    struct Case {
        int page;
        float zoom;
        int quality;
        bool hideAnnotations;
    };
    const Case cases[] = {
        {1, 3.f, 1, false}, {2, 2.f, 2, false}, {3, 4.f, 0, false}, {3, 2.5f, 1, true},
    };
    for (const Case& c : cases) {
        EngineMupdf* e = Open("engine.pdf");
        ASSERT_NE(e, nullptr);
        e->hideAnnotations = c.hideAnnotations;
        ASSERT_EQ(e->GetLoadedPageInfo(c.page), nullptr);
        RenderedBitmap* first = Render(e, c.page, c.zoom, 0, c.quality);
        ASSERT_NE(first, nullptr) << "page " << c.page;
        FzPageInfo* pi = e->GetLoadedPageInfo(c.page);
        ASSERT_NE(pi, nullptr) << "page " << c.page;
        if (c.page == 3) {
            EXPECT_GT(pi->linkElements.Isize(), 0);
            EXPECT_GT(pi->textLinkElements.Isize(), 0);
        }
        RenderedBitmap* again = Render(e, c.page, c.zoom, 0, c.quality);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(Pixels(first) == Pixels(again)) << "page " << c.page << " zoom " << c.zoom;
        delete first;
        delete again;
        e->Release();
    }
}

namespace {
// "kind value x y dx dy" of each element of the page, in order
std::vector<std::string> ElementsOf(EngineMupdf* e, int pageNo) {
    std::vector<std::string> res;
    for (IPageElement* el : e->GetElements(pageNo)) {
        const char* v = el->GetValue();
        res.push_back(str::FormatTemp("%s %s %.2f %.2f %.2f %.2f", el->GetKind(), v ? v : "-", el->rect.x, el->rect.y,
                                      el->rect.dx, el->rect.dy));
    }
    return res;
}

int CountStartingWith(const std::vector<std::string>& v, const char* prefix) {
    return (int)std::count_if(v.begin(), v.end(), [prefix](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}
} // namespace

// The first view render reads the page's text in the same run that records
// its contents; a page fully loaded without a render reads it in a run of
// its own. Both must find the same links, addresses and images, also those
// inside clips, text clips, groups, patterns and invisible text.
TEST(EngineMupdf, FirstRenderFindsWhatAFullLoadFinds) {
    struct Case {
        const char* file;
        int page;
    };
    const Case cases[] = {{"engine.pdf", 1}, {"engine.pdf", 3}, {"textlinks.pdf", 1}, {"containers.pdf", 1}};
    for (const Case& c : cases) {
        EngineMupdf* rendered = Open(c.file);
        EngineMupdf* loaded = Open(c.file);
        ASSERT_TRUE(rendered && loaded) << c.file;
        delete Render(rendered, c.page, 1.5f);
        ASSERT_NE(rendered->GetLoadedPageInfo(c.page), nullptr) << c.file;
        ASSERT_TRUE(loaded->BenchLoadPage(c.page));
        std::vector<std::string> fromRender = ElementsOf(rendered, c.page);
        EXPECT_EQ(fromRender, ElementsOf(loaded, c.page)) << c.file << " page " << c.page;
        if (str::Eq(c.file, "containers.pdf")) {
            for (const char* addr : {"clip", "textclip", "group", "hidden"}) {
                std::string prefix = std::string("dest https://") + addr + ".example.com/ ";
                EXPECT_EQ(CountStartingWith(fromRender, prefix.c_str()), 1) << addr;
            }
            // the group's image and the shading; the stencil mask has no colours
            EXPECT_EQ(CountStartingWith(fromRender, "image "), 2);
        }
        rendered->Release();
        loaded->Release();
    }
}

namespace {
// the page's text and the place of each character, as one string
std::string TextAndPlaces(PageText pt) {
    std::string res = str::FormatTemp("%d:", pt.len);
    for (int i = 0; i < pt.len; i++) {
        Rect r = pt.coords[i];
        res += str::FormatTemp("%04x %d %d %d %d;", pt.text[i], r.x, r.y, r.dx, r.dy);
    }
    pt.Free();
    return res;
}
} // namespace

// A page's first render reads its text for the page's links; the text is
// handed to the first reading of the page's text instead of being read from
// the page again, and is the text a page never drawn gives. Only the last
// few pages drawn keep theirs waiting: a long document drawn page by page
// must not hold the text of every page twice.
TEST(EngineMupdf, FirstRenderHandsItsTextOnForTheLastPagesDrawn) {
    struct Case {
        const char* file;
        int pages;
    };
    const Case cases[] = {{"engine.pdf", 3}, {"containers.pdf", 1}, {"pages500.pdf", 12}};
    for (const Case& c : cases) {
        EngineMupdf* drawn = Open(c.file);
        EngineMupdf* fresh = Open(c.file);
        ASSERT_TRUE(drawn && fresh) << c.file;
        for (int pageNo = 1; pageNo <= c.pages; pageNo++) {
            delete Render(drawn, pageNo, 0.5f);
        }
        int kept = 0;
        for (int pageNo = 1; pageNo <= c.pages; pageNo++) {
            kept += drawn->pages[pageNo - 1]->firstText.text ? 1 : 0;
        }
        EXPECT_EQ(std::min(c.pages, kMaxKeptFirstTexts), kept) << c.file;
        for (int pageNo = 1; pageNo <= c.pages; pageNo++) {
            std::string expected = TextAndPlaces(fresh->ExtractPageText(pageNo));
            EXPECT_EQ(expected, TextAndPlaces(drawn->ExtractPageText(pageNo))) << c.file << " page " << pageNo;
            EXPECT_EQ(nullptr, drawn->pages[pageNo - 1]->firstText.text);
            // read again from the page once handed on
            EXPECT_EQ(expected, TextAndPlaces(drawn->ExtractPageText(pageNo))) << c.file << " page " << pageNo;
        }
        drawn->Release();
        fresh->Release();
    }
}

namespace {
// true when another thread takes and gives back e's document lock in time;
// a lock left held by this thread would keep it waiting
bool OtherThreadTakesDocLock(EngineMupdf* e) {
    auto take = [](void* lock) -> DWORD {
        EnterCriticalSection((CRITICAL_SECTION*)lock);
        LeaveCriticalSection((CRITICAL_SECTION*)lock);
        return 0;
    };
    HANDLE t = CreateThread(nullptr, 0, take, e->docLock, 0, nullptr);
    bool ok = WaitForSingleObject(t, 2000) == WAIT_OBJECT_0;
    if (!ok) {
        // give the waiting thread the lock so it can end
        LeaveCriticalSection(e->docLock);
        WaitForSingleObject(t, 2000);
    }
    CloseHandle(t);
    return ok;
}
} // namespace

// Clone holds the document lock while it reads the key and the path; it
// must give it back on success and on each way of failing.
TEST(EngineMupdf, CloneGivesTheDocumentLockBack) {
    EngineMupdf* e = Open("engine.pdf");
    ASSERT_NE(e, nullptr);
    EngineBase* clone = e->Clone();
    EXPECT_NE(clone, nullptr);
    EXPECT_TRUE(OtherThreadTakesDocLock(e));
    if (clone) {
        clone->Release();
    }
    e->Release();

    // no path to load a copy from
    ByteSlice pdf = file::ReadFile(FixturePath("engine.pdf").c_str());
    IStream* stream = CreateStreamFromData(pdf);
    e = new EngineMupdf();
    ASSERT_TRUE(e->LoadFromStream(stream, "engine.pdf", nullptr));
    EXPECT_EQ(e->Clone(), nullptr);
    EXPECT_TRUE(OtherThreadTakesDocLock(e));
    e->Release();
    stream->Release();

    // the file changed into something that does not open
    TempFolder tmp;
    std::string copy = tmp.Utf8(L"copy.pdf");
    ASSERT_TRUE(file::WriteFile(copy.c_str(), pdf));
    e = new EngineMupdf();
    ASSERT_TRUE(e->Load(copy.c_str(), nullptr));
    HANDLE h = CreateFileW(ToWStrTemp(copy.c_str()), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string junk(pdf.size, 'x');
    DWORD written = 0;
    WriteFile(h, junk.data(), (DWORD)junk.size(), &written, nullptr);
    CloseHandle(h);
    EXPECT_EQ(e->Clone(), nullptr);
    EXPECT_TRUE(OtherThreadTakesDocLock(e));
    e->Release();
    free(pdf.d);
}

// Links with other schemes than the web's stay destinations that say what
// they are; a "file:" link gives a path and its named destination. Nothing
// here starts a program: deciding that is the window's link handler's job.
TEST(EngineMupdf, LinksOfOtherSchemes) {
    EngineMupdf* e = Open("links.pdf");
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->BenchLoadPage(1));
    struct {
        PointF at;
        Kind kind;
        const char* value;
        const char* name;
    } cases[] = {
        {PointF(55, 12), kindDestinationLaunchFile, "C:\\docs\\a b.pdf", "chap2"},
        {PointF(55, 32), kindDestinationLaunchFile, "other.pdf", nullptr},
        // ".." leading out of the document's folder is kept for the window
        // to judge; an empty named destination stays empty
        {PointF(55, 52), kindDestinationLaunchFile, "..\\up.pdf", ""},
        // MuPDF itself writes a relative URI as "file://" + path, so a host
        // after "file://" is read as the first folder of a relative path:
        // the link never names another machine
        {PointF(55, 72), kindDestinationLaunchFile, "server\\share\\x.pdf", nullptr},
        {PointF(55, 92), kindDestinationLaunchFile, "\\server2\\share\\y.pdf", nullptr},
        // scripts and unknown schemes lead nowhere in the document
        {PointF(55, 112), kindDestinationMupdf, "javascript:app.alert(1)", nullptr},
        {PointF(55, 132), kindDestinationMupdf, "foo:bar", nullptr},
        // a relative URI is a file beside the document
        {PointF(55, 152), kindDestinationLaunchFile, "other.pdf", nullptr},
        // a launch action names its file the same way, with MuPDF's page
        {PointF(150, 12), kindDestinationLaunchFile, "launched.pdf", "page=1"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        IPageElement* el = e->GetElementAtPos(1, c.at);
        ASSERT_NE(el, nullptr);
        IPageDestination* dest = el->AsLink();
        ASSERT_NE(dest, nullptr);
        EXPECT_EQ(dest->GetKind(), c.kind);
        EXPECT_STREQ(dest->GetValue(), c.value);
        if (c.kind == kindDestinationLaunchFile) {
            EXPECT_STREQ(dest->GetName(), c.name);
        } else {
            EXPECT_EQ(dest->pageNo, -1);
        }
    }
    e->Release();
}

// A thread that renders now and then and may end gives its MuPDF context of
// the document back after each render; the document still renders on it and
// elsewhere afterwards.
TEST(EngineMupdf, AThreadDropsItsContextOfTheDocument) {
    EngineMupdf* e = Open("engine.pdf");
    ASSERT_NE(e, nullptr);
    struct Counts {
        EngineMupdf* e;
        int afterRender = -1, afterDrop = -1, afterSecondRender = -1;
        bool rendered = false;
    } counts{e};
    HANDLE t = CreateThread(nullptr, 0, [](void* p) -> DWORD {
        auto c = (Counts*)p;
        RenderPageArgs args(1, 0.5f, 0, nullptr, RenderTarget::View, nullptr);
        RenderedBitmap* bmp = c->e->RenderPage(args);
        c->afterRender = EngineMupdfThreadContextCountForTests(c->e);
        EngineMupdfDropThreadContext(c->e);
        c->afterDrop = EngineMupdfThreadContextCountForTests(c->e);
        RenderedBitmap* again = c->e->RenderPage(args);
        c->rendered = bmp && again;
        EngineMupdfDropThreadContext(c->e);
        c->afterSecondRender = EngineMupdfThreadContextCountForTests(c->e);
        delete bmp;
        delete again;
        return 0;
    }, &counts, 0, nullptr);
    ASSERT_NE(t, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_EQ(counts.afterRender, 1);
    EXPECT_EQ(counts.afterDrop, 0);
    EXPECT_EQ(counts.afterSecondRender, 0);
    EXPECT_TRUE(counts.rendered);
    RenderPageArgs args(1, 0.5f, 0, nullptr, RenderTarget::View, nullptr);
    RenderedBitmap* bmp = e->RenderPage(args);
    EXPECT_NE(bmp, nullptr);
    delete bmp;
    e->Release();
}
