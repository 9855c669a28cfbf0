// File kinds by name, by content and by ZIP entries; the files come from
// tests/fixtures/make_archive_fixtures.py.
#include <gtest/gtest.h>

#include <string>

#include "base/File.h"
#include "base/FileKinds.h"
#include "base/Path.h"

#include "../TestFixtures.h"

namespace {

// A null kind means that the name tells nothing. In the rows with a colon at the end of the name,
// digits after it lead to PDF even for .txt and .bin, but a colon without digits, or one without a
// file name before it, gives no kind.
TEST(FileKinds, ByName) {
    struct Case {
        const char* path;
        Kind kind;
    } cases[] = {
        {"C:\\docs\\report.pdf", kindFilePDF},
        {"report.P D F", kindFilePDF},
        {"book.EPUB", kindFileEpub},
        {"photo.jpeg", kindFileJpeg},
        {"archive.tar.gz", nullptr},  // the last extension only
        {"C:\\my.docs\\readme", nullptr}, // a dot in a folder name does not count
        {"C:\\doc.pdf:123", kindFilePDF},
        {"C:\\doc.txt:123", kindFilePDF}, // the colon makes the extension unknown
        {"C:\\doc.pdf:", nullptr},
        {"C:\\doc.bin:123", kindFilePDF},
        {"C:\\doc.bin:", nullptr},
        {":123", nullptr},
        {"noext", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GuessFileTypeFromName(c.path), c.kind) << c.path;
    }
    // Extensions come back with their dot, and one per kind: .jpeg is recognised as a name, yet
    // the answer for that kind is .jpg.
    EXPECT_STREQ(GetExtForKind(kindFileTxt), ".txt");
    EXPECT_STREQ(GetExtForKind(kindFileJpeg), ".jpg");
    EXPECT_EQ(GetExtForKind(kindDirectory), nullptr);
    EXPECT_STREQ(GetImageExtForKind(kindFileTga), ".tga");
    EXPECT_EQ(GetImageExtForKind(kindFilePDF), nullptr);
    Kind kinds[] = {kindFilePng, kindFileCbz, kindFileRar};
    // The result is a zero-based index, or -1 when the kind is not among the given number of
    // elements.
    EXPECT_EQ(FindKindInArray(kinds, 3, kindFileRar), 2);
    EXPECT_EQ(FindKindInArray(kinds, 3, kindFileZip), -1);
}

TEST(FileKinds, ByContent) {
    // The explicit length keeps the zero bytes, the first of which would otherwise end the string.
    // TGA has no signature at its start, so the header fields must add up: type 2, 1 by 1 pixel,
    // 24 bits, followed below by the three bytes of that pixel.
    std::string tgaHeader("\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\0", 18);
    // The padding puts each marker where it is looked for, such as BOOKMOBI at offset 60, while
    // the PDF row shows that its marker may follow other bytes. Literals are split before "ftyp"
    // because the f would be read as another hexadecimal digit.
    struct Case {
        std::string data;
        Kind kind;
    } cases[] = {
        {std::string("\x89PNG\r\n\x1a\n") + "rest", kindFilePng},
        {"\xFF\xD8\xFF\xE0", kindFileJpeg},
        {"GIF89a....", kindFileGif},
        {std::string("\0\0\0\x18" "ftypavif", 12) + std::string(12, ' '), kindFileAvif},
        {std::string("\0\0\0\x18" "ftypheic", 12) + std::string(12, ' '), kindFileHeic},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), kindFileWebp},
        {"%!PS-Adobe-3.0\n" + std::string(60, ' '), kindFilePS},
        {"\x1B%-12345X@PJL ENTER LANGUAGE\n" + std::string(50, ' ') + "%!PS-Adobe-3.0", kindFilePS},
        {std::string(100, 'x') + "%PDF-1.4\n", kindFilePDF},
        {tgaHeader + "\1\2\3", kindFileTga},
        {std::string(60, ' ') + "BOOKMOBI" + "x", kindFileMobi},
        {"Rar!\x1A\x07", nullptr},
        {"plain text that is nothing in particular", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GuessFileTypeFromContent(ByteSlice((const u8*)c.data.c_str(), c.data.size())), c.kind) << c.data;
    }
}

TEST(FileKinds, ByFile) {
    // Only the content counts here, so missing.pdf has no kind despite its name, and the .zip
    // files get different kinds by what they hold.
    struct Case {
        const char* fixture;
        Kind kind;
    } cases[] = {
        {"kind-pdf-after-junk.bin", kindFilePDF},
        {"kind-pdf-too-late.bin", nullptr},
        {"kind-rar-signature-only.bin", nullptr},
        {"kind-rar.bin", kindFileRar},
        {"archive.rar", kindFileRar},
        {"archive.7z", kindFile7Z},
        {"kind-xps.zip", kindFileXPS},
        {"kind-epub.zip", kindFileEpub},
        {"kind-mimetype.zip", kindFileEpub},
        {"kind-fb2z.zip", kindFileFb2z},
        {"kind-plain.zip", kindFileZip},
        {"archive-truncated.zip", kindFileZip},
        {"missing.pdf", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GuessFileTypeFromFile(FixturePath(c.fixture).c_str()), c.kind) << c.fixture;
    }
    // sniffing wins over the name; the name is the fallback
    EXPECT_EQ(GuessFileType(FixturePath("kind-epub.zip").c_str(), true), kindFileEpub);
    // Without sniffing, the .zip name is all there is to go by, so the same EPUB counts as a plain
    // ZIP.
    EXPECT_EQ(GuessFileType(FixturePath("kind-epub.zip").c_str(), false), kindFileZip);
    EXPECT_EQ(GuessFileType(FixturePath("kind-pdf-too-late.bin").c_str(), true), nullptr);
}

TEST(FileKinds, EpubFolder) {
    // A folder counts as an EPUB through its mimetype file: once that is removed, the content
    // check finds no kind. The name check does not look for that file and reports a directory even
    // while it is there.
    std::string dir = FixturePath("epub-folder");
    ASSERT_TRUE(dir::CreateAll(dir.c_str()));
    const char* mimeType = path::JoinTemp(dir.c_str(), "mimetype");
    ASSERT_TRUE(file::WriteFile(mimeType, ByteSlice("application/epub+zip")));
    EXPECT_EQ(GuessFileTypeFromFile(dir.c_str()), kindFileEpub);
    EXPECT_EQ(GuessFileTypeFromName(dir.c_str()), kindDirectory);
    file::Remove(mimeType);
    EXPECT_EQ(GuessFileTypeFromFile(dir.c_str()), nullptr);
}

} // namespace
