// The preview-pipe server driven in process by a thread that plays the shell's
// preview handler: version 1 thumbnails, version 2 sessions and hostile requests.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>

#include "../../TestFixtures.h"
#include "PipeHarness.h"
#include "view/PdfMaker.h"
#include "app/pipes/PipeIo.h"
#include "app/pipes/PreviewPipe.h"
#include "base/StrUtil.h"

namespace {

constexpr u32 kTypePdf = 1;
constexpr u32 kTypeEpub = 3;

// The status starts at 99 so that an unread reply does not look like one of the expected answers.
// After a reply other than kPreviewOk, pixels stays empty whatever len says.
struct BitmapReply {
    bool ok = false;
    u32 status = 99, dx = 0, dy = 0, len = 0;
    std::string pixels;
};

BitmapReply ReadBitmapReply(PipeHarness& h) {
    BitmapReply r;
    u32 magic = 0;
    r.ok = h.GetU32(&magic) && magic == kPreviewReplyMagic && h.GetU32(&r.status) && h.GetU32(&r.dx) &&
           h.GetU32(&r.dy) && h.GetU32(&r.len);
    // Pixels are read only after kPreviewOk. For a refusal len is kept as it came, so that a test
    // can check that it is 0 and then that the pipe has ended.
    if (r.ok && r.status == kPreviewOk) {
        r.ok = h.GetBytes(r.len, &r.pixels);
    }
    return r;
}

// Sends one version 1 request and returns its reply. The declared size is separate from the data,
// and the server must close the pipe after a single answer, so each request needs a new harness.
BitmapReply RunV1(u32 fileType, u32 thumbSize, const std::string& data, u32 dataSize) {
    PipeHarness h(RunPreviewPipeServer);
    EXPECT_TRUE(h.Connected());
    h.PutU32(kPreviewRequestMagic);
    h.PutU32(1);
    h.PutU32(fileType);
    h.PutU32(thumbSize);
    h.PutU32(dataSize);
    h.PutBytes(data);
    EXPECT_TRUE(h.Send());
    BitmapReply r = ReadBitmapReply(h);
    EXPECT_TRUE(h.AtEnd());
    return r;
}

std::string OnePagePdf() {
    return MakeLandscapePdf({{"Hello"}});
}

// one empty page of 10 x 14000 points
std::string ThinTallPdf() {
    // At zoom 1 this page takes only 10 * 14000 * 4 = 560000 bytes, so its height can pass the
    // limit on a side long before its bitmap gets large.
    return AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 14000] >>"});
}

} // namespace

TEST(PreviewPipeV1, ThumbnailOfLandscapePageFitsThumbSize) {
    BitmapReply r = RunV1(kTypePdf, 256, OnePagePdf(), (u32)OnePagePdf().size());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, kPreviewOk);
    // zoom min(256/595, 256/842) - 0.001 = 0.303038: 255.16 x 180.31 encloses to 256 x 181
    EXPECT_EQ(r.dx, 256u);
    EXPECT_EQ(r.dy, 181u);
    ASSERT_EQ(r.len, 256u * 181u * 4u);
    ASSERT_EQ(r.pixels.size(), r.len);
    // opaque everywhere, white paper in the bottom-left corner (rows are bottom-up)
    for (size_t i = 3; i < r.pixels.size(); i += 4) {
        // Pixels are four bytes in the order blue, green, red, alpha, so the alpha bytes are at 3,
        // 7, 11 and so on.
        ASSERT_EQ((u8)r.pixels[i], 255) << i;
    }
    EXPECT_EQ((u8)r.pixels[0], 255);
    EXPECT_EQ((u8)r.pixels[1], 255);
    EXPECT_EQ((u8)r.pixels[2], 255);
}

TEST(PreviewPipeV1, BadRequestsAnswerAStatusWithoutPixels) {
    std::string pdf = OnePagePdf();
    struct Case {
        const char* what;
        u32 fileType, thumbSize;
        std::string data;
        u32 dataSize;
        u32 status;
    } cases[] = {
        {"no data", kTypePdf, 256, "", 0, kPreviewBadRequest},
        {"data size above 100 MiB", kTypePdf, 256, "", kMaxPipeDataSize + 1, kPreviewBadRequest},
        {"data size far above the bound", kTypePdf, 256, "", 0xFFFFFFFFu, kPreviewBadRequest},
        {"unsupported type", kTypeEpub, 256, pdf, (u32)pdf.size(), kPreviewBadRequest},
        {"unknown type", 99, 256, pdf, (u32)pdf.size(), kPreviewBadRequest},
        {"not a document", kTypePdf, 256, "garbage bytes", 13, kPreviewBadRequest},
        {"data cut short", kTypePdf, 256, pdf.substr(0, 10), (u32)pdf.size(), kPreviewBadRequest},
        {"thumbnail of size 0", kTypePdf, 0, pdf, (u32)pdf.size(), kPreviewRenderFailed},
        {"thumbnail above the side bound", kTypePdf, 40000, pdf, (u32)pdf.size(), kPreviewRenderFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipeHarness h(RunPreviewPipeServer);
        ASSERT_TRUE(h.Connected());
        h.PutU32(kPreviewRequestMagic);
        h.PutU32(1);
        h.PutU32(c.fileType);
        h.PutU32(c.thumbSize);
        h.PutU32(c.dataSize);
        h.PutBytes(c.data);
        h.Send();
        // Only the case cut short comes in here. The cases with no data at all are refused for
        // their declared size alone, so they do get a reply although fewer bytes came than
        // announced.
        if (c.data.size() < c.dataSize && !c.data.empty()) {
            // the server waits for the rest until our end closes
            FlushFileBuffers(h.pipe);
            // Disconnecting throws away what the server has not read yet, so the flush before it
            // makes sure the 10 bytes arrive. The harness then joins the server thread, which
            // means the test finishes only if the server gives up on the missing data.
            DisconnectNamedPipe(h.pipe);
            continue;
        }
        BitmapReply r = ReadBitmapReply(h);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.dx, 0u);
        EXPECT_EQ(r.dy, 0u);
        EXPECT_EQ(r.len, 0u);
        EXPECT_TRUE(h.AtEnd());
    }
}

TEST(PreviewPipeServer, WrongMagicOrVersionGetsNoReply) {
    // The version is 7 both times: the first round has a wrong magic as well, the second shows
    // that the right magic alone is not enough.
    for (u32 first : {0x12345678u, kPreviewRequestMagic}) {
        PipeHarness h(RunPreviewPipeServer);
        ASSERT_TRUE(h.Connected());
        h.PutU32(first);
        h.PutU32(7);
        h.Send();
        EXPECT_TRUE(h.AtEnd());
    }
}

TEST(PreviewPipeServer, RefusesPipeNamesThatAreNotLocalPipes) {
    // longer than any pipe name: never handed to the system
    std::string tooLong = "\\\\.\\pipe\\" + std::string(300, 'a');
    const char* names[] = {
        "C:\\Windows\\win.ini", "\\\\server\\pipe\\x", "\\\\.\\pipe\\", "\\\\.\\pipe\\..\\x",
        "\\\\.\\pipe\\a\\\\b",  "\\\\?\\C:\\x",        "",             "\\\\.\\PIPE/x",
        tooLong.c_str(),
    };
    // The names include an ordinary file, a pipe on another machine, an empty pipe name, a parent
    // folder step, a doubled backslash and a forward slash.
    for (const char* name : names) {
        EXPECT_FALSE(pipeio::IsLocalPipeName(name)) << name;
        DWORD err = 0;
        EXPECT_EQ(pipeio::OpenClientPipe(name, &err), INVALID_HANDLE_VALUE) << name;
        // The error code tells a refusal by the name check from a failed attempt to open, which
        // would report the system's own error, such as file not found.
        EXPECT_EQ(err, (DWORD)ERROR_BAD_PATHNAME) << name;
    }
    EXPECT_TRUE(pipeio::IsLocalPipeName("\\\\.\\pipe\\LOCAL\\Tessary-Preview-0123"));
    // A missing name must make the server return instead of waiting or crashing.
    EXPECT_EQ(RunPreviewPipeServer(nullptr), 0);
}

namespace {

// a version 2 session; the opening magic and version are sent at once
struct Session {
    PipeHarness h{RunPreviewPipeServer};

    // The opening is only queued here and leaves with the first Send, in front of the first
    // command. The server therefore reads magic and version twice before the first command number:
    // once for the session and once for the command.
    Session() {
        h.PutU32(kPreviewRequestMagic);
        h.PutU32(2);
    }
    // Queues the header that each command repeats. The caller adds the arguments in the order the
    // server reads them and then calls Send.
    void Command(u32 cmd) {
        h.PutU32(kPreviewRequestMagic);
        h.PutU32(2);
        h.PutU32(cmd);
    }
    // status and page count, or false without a reply
    bool Init(u32 fileType, const std::string& data, u32* status, u32* pageCount, u32 dataSize = 0) {
        Command(kPreviewCmdInit);
        h.PutU32(fileType);
        // A dataSize of 0 stands for the real size of data, so any other value lets a test declare
        // a size that does not match what follows.
        h.PutU32(dataSize ? dataSize : (u32)data.size());
        h.PutBytes(data);
        h.Send();
        u32 magic = 0;
        // False means that the pipe ended or the magic was wrong. A refused document still returns
        // true, with the refusal in status, so callers have to check both.
        return h.GetU32(&magic) && magic == kPreviewReplyMagic && h.GetU32(status) && h.GetU32(pageCount);
    }
    bool PageBox(u32 pageNo, u32* status, float* dx, float* dy) {
        Command(kPreviewCmdGetPageBox);
        h.PutU32(pageNo);
        h.Send();
        u32 magic = 0;
        return h.GetU32(&magic) && magic == kPreviewReplyMagic && h.GetU32(status) && h.GetFloat(dx) &&
               h.GetFloat(dy);
    }
    BitmapReply Render(u32 pageNo, float zoom) {
        Command(kPreviewCmdRender);
        h.PutU32(pageNo);
        h.PutFloat(zoom);
        // These two numbers do not set the size of the bitmap: an 842 x 595 page at zoom 0.5 has
        // to come back as 421 x 298 all the same.
        h.PutU32(100);
        h.PutU32(100);
        h.Send();
        return ReadBitmapReply(h);
    }
};

} // namespace

TEST(PreviewPipeV2, SessionAnswersEachCommandAndSurvivesBadPages) {
    Session s;
    ASSERT_TRUE(s.h.Connected());
    u32 status = 99, pageCount = 0;
    ASSERT_TRUE(s.Init(kTypePdf, MakeLandscapePdf({{"one"}, {"two"}}), &status, &pageCount));
    EXPECT_EQ(status, kPreviewOk);
    EXPECT_EQ(pageCount, 2u);

    float dx = 0, dy = 0;
    ASSERT_TRUE(s.PageBox(2, &status, &dx, &dy));
    EXPECT_EQ(status, kPreviewOk);
    EXPECT_FLOAT_EQ(dx, 842.f);
    EXPECT_FLOAT_EQ(dy, 595.f);

    BitmapReply r = s.Render(1, 0.5f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, kPreviewOk);
    EXPECT_EQ(r.dx, 421u);
    // 595 * 0.5 is 297.5, and a started pixel counts as a whole one.
    EXPECT_EQ(r.dy, 298u);
    EXPECT_EQ(r.pixels.size(), (size_t)421 * 298 * 4);

    // bad pages and hostile zooms: a status, no pixels, and the session goes on
    for (u32 pageNo : {0u, 3u, 0xFFFFFFFFu}) {
        // Pages count from 1, so in this document of two pages 0 and 3 are the nearest bad numbers
        // on either side. The largest u32 would become -1 if it were turned into a signed int.
        ASSERT_TRUE(s.PageBox(pageNo, &status, &dx, &dy)) << pageNo;
        EXPECT_EQ(status, kPreviewBadRequest);
        EXPECT_EQ(dx, 0.f);
        r = s.Render(pageNo, 1.f);
        ASSERT_TRUE(r.ok) << pageNo;
        EXPECT_EQ(r.status, kPreviewBadRequest);
        EXPECT_EQ(r.len, 0u);
    }
    // 842 x 595 at these zooms is above 16384 pixels a side, above 256 MiB,
    // overflows 32 bits, or is no zoom at all
    for (float zoom : {20.f, 19.f, 1e6f, 1e30f, INFINITY, NAN, 0.f, -1.f}) {
        // Zoom 20 makes the width 16840, past the limit on a side. Zoom 19 keeps both sides within
        // it, at 15998 x 11305, but needs about 723 million bytes. Each refusal must leave the
        // session in step, or the next reply would not start with the magic.
        r = s.Render(1, zoom);
        ASSERT_TRUE(r.ok) << zoom;
        EXPECT_EQ(r.status, kPreviewRenderFailed) << zoom;
        EXPECT_EQ(r.dx, 0u);
        EXPECT_EQ(r.len, 0u);
    }
    // a long thin page: at 1.5 one side is above 16384 pixels while the
    // bitmap itself is small, so only the limit on a side refuses it
    ASSERT_TRUE(s.Init(kTypePdf, ThinTallPdf(), &status, &pageCount));
    r = s.Render(1, 1.f);
    EXPECT_EQ(r.status, kPreviewOk) << "10 x 14000 is within the limits";
    // 15 * 21000 * 4 is 1260000 bytes, far below the limit on the whole bitmap.
    r = s.Render(1, 1.5f);
    EXPECT_EQ(r.status, kPreviewRenderFailed) << "15 x 21000";
    EXPECT_EQ(r.len, 0u);
    // a new document replaces the old one
    ASSERT_TRUE(s.Init(kTypePdf, MakeLandscapePdf({{"only"}}), &status, &pageCount));
    EXPECT_EQ(pageCount, 1u);
    // Page 2 existed in the first document of this session, so a refusal now shows that its pages
    // are gone.
    ASSERT_TRUE(s.PageBox(2, &status, &dx, &dy));
    EXPECT_EQ(status, kPreviewBadRequest);

    s.Command(kPreviewCmdShutdown);
    // Shutdown has no reply of its own, so the end of the pipe is the only answer to wait for.
    s.h.Send();
    EXPECT_TRUE(s.h.AtEnd());
}

TEST(PreviewPipeV2, SessionEnds) {
    struct Case {
        const char* what;
        // Only queues bytes; the loop below sends them after the opening that Session has already
        // queued.
        std::function<void(Session&)> send;
        // the reply before the end, if any: Init's status
        int initStatus;
    } cases[] = {
        {"unknown command", [](Session& s) { s.Command(7); }, -1},
        {"commands before a document answer status 1, then shutdown",
         [](Session& s) {
             // Being refused does not end the session: the server answers this command and goes on
             // to read the shutdown behind it.
             s.Command(kPreviewCmdGetPageBox);
             s.h.PutU32(1);
             s.Command(kPreviewCmdShutdown);
         },
         -1},
        // the client forgot the opening magic and version: "1" is read as the next magic
        {"missing opening", [](Session& s) { s.h.PutU32(1); }, -1},
        {"wrong version in a command",
         [](Session& s) {
             // Written out by hand because Command always puts version 2.
             s.h.PutU32(kPreviewRequestMagic);
             s.h.PutU32(1);
             s.h.PutU32(kPreviewCmdInit);
         },
         -1},
        {"oversized Init",
         [](Session& s) {
             // The command stops after the size, with no data behind it, so the server has to
             // answer from the size alone.
             s.Command(kPreviewCmdInit);
             s.h.PutU32(kTypePdf);
             s.h.PutU32(kMaxPipeDataSize + 1);
         },
         (int)kPreviewBadRequest},
        {"empty Init",
         [](Session& s) {
             s.Command(kPreviewCmdInit);
             s.h.PutU32(kTypePdf);
             s.h.PutU32(0);
         },
         (int)kPreviewBadRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        ASSERT_TRUE(s.h.Connected());
        c.send(s);
        s.h.Send();
        u32 magic = 0, status = 0, n = 99;
        if (c.initStatus >= 0) {
            // A refused Init has the same three numbers as a successful one, with a page count of
            // 0. n starts at 99 so that the 0 must have come from the reply.
            ASSERT_TRUE(s.h.GetU32(&magic) && s.h.GetU32(&status) && s.h.GetU32(&n));
            EXPECT_EQ(magic, kPreviewReplyMagic);
            EXPECT_EQ(status, (u32)c.initStatus);
            EXPECT_EQ(n, 0u);
        } else if (str::StartsWith(c.what, "commands before")) {
            // The case is recognised by the start of its name, so a new name would skip this read,
            // and AtEnd would then find the unread reply and fail.
            float dx, dy;
            ASSERT_TRUE(s.h.GetU32(&magic) && s.h.GetU32(&status) && s.h.GetFloat(&dx) && s.h.GetFloat(&dy));
            EXPECT_EQ(status, kPreviewBadRequest);
        }
        // Here a refused size in Init ends the session, while in the next test a document that
        // cannot be opened leaves it running.
        EXPECT_TRUE(s.h.AtEnd());
    }
}

TEST(PreviewPipeV2, InitWithoutEngineKeepsTheSessionOpen) {
    Session s;
    ASSERT_TRUE(s.h.Connected());
    u32 status = 0, pageCount = 99;
    // The size is valid and the data complete, so the server can take in the whole command and
    // find the next one where it expects it.
    ASSERT_TRUE(s.Init(kTypeEpub, "PK not really", &status, &pageCount));
    EXPECT_EQ(status, kPreviewBadRequest);
    EXPECT_EQ(pageCount, 0u);
    // A failed Init leaves no document, so rendering is refused until a later Init succeeds.
    BitmapReply r = s.Render(1, 1.f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, kPreviewBadRequest);
    ASSERT_TRUE(s.Init(kTypePdf, OnePagePdf(), &status, &pageCount));
    EXPECT_EQ(status, kPreviewOk);
    EXPECT_EQ(pageCount, 1u);
}

namespace {

constexpr u32 kTypeComic = 6;
constexpr u32 kTypeImage = 7;
constexpr u32 kTypeXps = 8;

// the enclosing size of side pixels at zoom, as the server computes it
u32 Enclosing(float side, float zoom) {
    // Rounds up to whole pixels: 30 at zoom 0.37 is 11.1 and gives 12. The small amount taken off
    // does not disturb exact products, as 40 at zoom 1 still gives 40. If the server's rounding
    // changes, this has to change with it.
    return (u32)ceil(side * zoom - 1.1920929e-7);
}

// the colour at the middle of a reply's pixels (BGRA, rows bottom-up)
COLORREF Middle(const BitmapReply& r) {
    // Rows come first, then the column, at four bytes a pixel: for 40 x 30 this is (15 * 40 + 20)
    // * 4 = 2480. The reply must hold all its pixels, which the callers check first.
    size_t i = ((size_t)(r.dy / 2) * r.dx + r.dx / 2) * 4;
    return RGB((u8)r.pixels[i + 2], (u8)r.pixels[i + 1], (u8)r.pixels[i]);
}

// Lossy pictures and scaling do not keep colours exact, so each channel may be off by up to 8: 247
// still passes for 255, 246 does not.
bool Near(COLORREF a, COLORREF b) {
    return abs(GetRValue(a) - GetRValue(b)) <= 8 && abs(GetGValue(a) - GetGValue(b)) <= 8 &&
           abs(GetBValue(a) - GetBValue(b)) <= 8;
}

} // namespace

// Pictures and comics are drawn by the image engines, whose bitmaps may
// enclose the page a pixel differently: the reply still has the size asked
// for, and the picture in it. An XPS document is drawn by MuPDF.
TEST(PreviewPipe, ImagesComicsAndXpsGiveThumbnailsAndPages) {
    struct Case {
        const char* fixture;
        u32 fileType;
        // The page size at zoom 1, from which the expected sizes are worked out. For the XPS file
        // it is in points: 816 * 72 / 96 = 612.
        float w, h;
        COLORREF color;
    } cases[] = {
        {"img/red.png", kTypeImage, 40, 30, RGB(255, 0, 0)},
        {"img/photo-3090x2774.jpg", kTypeImage, 3090, 2774, RGB(0, 255, 0)},
        {"comic/webp.cbz", kTypeComic, 3090, 2774, RGB(255, 0, 0)},
        // 816 x 1056 pixels at 96 DPI, white below its band of triangles
        {"sample.xps", kTypeXps, 612, 792, RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::string data = ReadFixture(c.fixture);
        ASSERT_FALSE(data.empty());
        BitmapReply thumb = RunV1(c.fileType, 256, data, (u32)data.size());
        ASSERT_TRUE(thumb.ok);
        ASSERT_EQ(thumb.status, kPreviewOk);
        // The tighter side decides, and small pictures are enlarged: 40 x 30 gets min(8.533, 6.4)
        // - 0.001 = 6.399, which gives 256 x 192.
        float zoom = std::min(256.f / c.h, 256.f / c.w) - 0.001f;
        EXPECT_EQ(thumb.dx, Enclosing(c.w, zoom));
        EXPECT_EQ(thumb.dy, Enclosing(c.h, zoom));
        ASSERT_EQ(thumb.pixels.size(), (size_t)thumb.dx * thumb.dy * 4);
        EXPECT_TRUE(Near(Middle(thumb), c.color));

        Session s;
        u32 status = 99, pageCount = 0;
        ASSERT_TRUE(s.Init(c.fileType, data, &status, &pageCount));
        ASSERT_EQ(status, kPreviewOk);
        for (float z : {1.f, 0.5f, 0.37f, 0.1f, 2.3f}) {
            SCOPED_TRACE(z);
            // At 2.3 a picture of 3090 x 2774 would become 7107 x 6381, some 181 million bytes in
            // one reply. Enlarging is still covered by the small picture and the XPS page.
            if (z > 1 && c.w > 1000) {
                continue;
            }
            BitmapReply r = s.Render(1, z);
            ASSERT_TRUE(r.ok);
            ASSERT_EQ(r.status, kPreviewOk);
            EXPECT_EQ(r.dx, Enclosing(c.w, z));
            EXPECT_EQ(r.dy, Enclosing(c.h, z));
            ASSERT_EQ(r.pixels.size(), (size_t)r.dx * r.dy * 4);
            EXPECT_TRUE(Near(Middle(r), c.color));
        }
        s.Command(kPreviewCmdShutdown);
        s.h.Send();
    }
}
