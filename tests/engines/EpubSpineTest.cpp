// EPUBs whose spine repeats a page or lists too many: the engine opens a copy
// with the spine cut to size, in pages and in time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Archive.h"
#include "base/ComStream.h"
#include "base/StrConv.h"
#include "base/ZipWriter.h"
#include "engines/EngineCreate.h"
#include "engines/EpubSpine.h"

#include "../base/TempFolder.h"
#include "ImageEngineTestUtil.h"

namespace {

// A book of nPages short pages (manifest ids p0, p1, ...) whose spine lists
// the ids in spineOrder, written as path.
bool WriteEpub(const std::string& path, int nPages, const std::vector<int>& spineOrder) {
    // The manifest follows nPages and the spine follows spineOrder alone, so the two may disagree:
    // nPages 2 with the order {0, 1, 0} gives two items and three itemrefs.
    std::string manifest, spine;
    for (int i = 0; i < nPages; i++) {
        std::string n = std::to_string(i);
        manifest += "<item id=\"p" + n + "\" href=\"p" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>\n";
    }
    for (int i : spineOrder) {
        spine += "<itemref idref=\"p" + std::to_string(i) + "\"/>";
    }
    std::string opf = "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                      "<metadata/><manifest>" +
                      manifest + "</manifest><spine>" + spine + "</spine></package>";
    std::string container = "<?xml version=\"1.0\"?><container version=\"1.0\" "
                            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                            "<rootfile full-path=\"OEBPS/book.opf\" media-type=\"application/oebps-package+xml\"/>"
                            "</rootfiles></container>";
    // The mimetype entry goes in first, as the EPUB container format asks, and 20 is the length of
    // its text without the terminating zero. The chain of && stops at the first entry that cannot
    // be added, and ok then keeps the page loop from running.
    ZipWriter zip(path.c_str());
    bool ok = zip.AddFileData("mimetype", "application/epub+zip", 20) &&
              zip.AddFileData("META-INF/container.xml", container.data(), container.size()) &&
              zip.AddFileData("OEBPS/book.opf", opf.data(), opf.size());
    for (int i = 0; i < nPages && ok; i++) {
        std::string page = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Page " + std::to_string(i) +
                           "</p></body></html>";
        std::string name = "OEBPS/p" + std::to_string(i) + ".xhtml";
        ok = zip.AddFileData(name.c_str(), page.data(), page.size());
    }
    // A ZIP can be read only once its central directory is written, so this comes after the last
    // page and is skipped when an entry failed.
    return ok && zip.WriteEndOfCentralDir();
}

// the itemref idrefs of the package file of a ZIP in memory
std::vector<std::string> SpineOf(const ByteSlice& zipBytes) {
    // Stays empty when the archive does not open, which the caller notices as a wrong spine
    // length.
    std::vector<std::string> res;
    IStream* stream = CreateStreamFromData(zipBytes);
    MultiFormatArchive* archive = OpenZipArchiveStream(stream, false);
    stream->Release();
    if (!archive) {
        return res;
    }
    ByteSlice opf = archive->GetFileDataByName("OEBPS/book.opf");
    // Copies the bytes, so opf.d can be freed and the archive deleted before the ids are returned.
    std::string text((const char*)opf.d, opf.size);
    for (size_t pos = 0; (pos = text.find("idref=\"", pos)) != std::string::npos;) {
        // Steps over the seven characters of idref=" to the start of the value; the next search
        // goes on from there and so cannot find the same attribute again.
        pos += 7;
        res.push_back(text.substr(pos, text.find('"', pos) - pos));
    }
    free(opf.d);
    delete archive;
    return res;
}

} // namespace

TEST(EpubSpine, RepeatedAndSurplusEntriesAreCut) {
    TempFolder tmp;
    std::vector<int> repeated(100000, 0);
    std::vector<int> interleaved = {0, 1, 0, 2, 1, 2};
    std::vector<int> many;
    // Ten distinct ids above the limit: nothing repeats, so only the limit on the number of
    // entries can shorten this spine.
    for (int i = 0; i < kMaxEpubSpineItems + 10; i++) {
        many.push_back(i);
    }
    struct Case {
        const char* name;
        int nPages;
        const std::vector<int>& order;
        std::vector<std::string> firstIds; // of the cut spine
        size_t keptCount;
    } cases[] = {
        {"repeated.epub", 1, repeated, {"p0"}, 1},
        {"interleaved.epub", 3, interleaved, {"p0", "p1", "p2"}, 3},
        {"many.epub", kMaxEpubSpineItems + 10, many, {"p0", "p1"}, (size_t)kMaxEpubSpineItems},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = tmp.Utf8(ToWStrTemp(c.name));
        ASSERT_TRUE(WriteEpub(path, c.nPages, c.order));
        // A non-null result is a heap buffer that the caller frees. It holds a whole EPUB, which
        // is why SpineOf can open it like any other archive.
        ByteSlice bounded = EpubWithBoundedSpine(path.c_str());
        ASSERT_TRUE(bounded.d);
        std::vector<std::string> spine = SpineOf(bounded);
        free(bounded.d);
        // Has to be an ASSERT, because the loop below indexes spine by the positions of firstIds.
        ASSERT_EQ(spine.size(), c.keptCount);
        for (size_t i = 0; i < c.firstIds.size(); i++) {
            EXPECT_EQ(spine[i], c.firstIds[i]);
        }
    }
    // a spine that lists each page once is left alone
    std::string plain = tmp.Utf8(L"plain.epub");
    // The order differs from the manifest's on purpose: being out of order is no reason for a cut,
    // only repeats and surplus are.
    ASSERT_TRUE(WriteEpub(plain, 3, {2, 0, 1}));
    // Null data means that there is no cut copy to use. A missing file gives the same answer, so
    // the result alone does not tell the two apart.
    EXPECT_FALSE(EpubWithBoundedSpine(plain.c_str()).d);
    EXPECT_FALSE(EpubWithBoundedSpine(tmp.Utf8(L"missing.epub").c_str()).d);
}

TEST(EpubSpine, BookRepeatingOnePageOpensWithThatPageOnce) {
    TempFolder tmp;
    std::string path = tmp.Utf8(L"repeat.epub");
    // Page 0 is in the manifest but not in the spine, so a count of 1 shows both that the repeats
    // of page 1 collapse and that an unlisted page adds nothing.
    ASSERT_TRUE(WriteEpub(path, 2, std::vector<int>(100000, 1)));
    EnginePtr e(CreateEngineFromFile(path.c_str(), nullptr));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->PageCount(), 1);
}
