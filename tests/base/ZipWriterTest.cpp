// ZIP archives written to memory and read back with the archive reader.
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <memory>
#include <string>

#include "base/Archive.h"
#include "base/ByteWriter.h"
#include "base/ComStream.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/ZipWriter.h"

#include "../TestFixtures.h"
#include "ReportWatch.h"

namespace {

// Copies through an explicit length, since archive bytes contain zeros that would end a C string
// early. The buffer from GetDataFromStream belongs to the caller, so it is freed once the string
// holds its own copy.
std::string StreamBytes(IStream* stream) {
    ByteSlice d = GetDataFromStream(stream);
    std::string s((const char*)d.d, d.size);
    free(d.d);
    return s;
}

// Low byte first, as ZIP stores its numbers: bytes 34 12 give 0x1234. The u8 casts matter where
// char is signed, because a byte such as 0xFF would otherwise widen to a negative int and set the
// upper bits. Both bytes must lie inside the string.
u16 U16At(const std::string& s, size_t pos) {
    return (u16)((u8)s[pos] | ((u8)s[pos + 1] << 8));
}

// Joins two 16-bit halves, the low one first: 50 4B 03 04 gives 0x4B50 and 0x0403, so 0x04034B50.
// The high half is widened before the shift to keep the arithmetic unsigned.
u32 U32At(const std::string& s, size_t pos) {
    return (u32)U16At(s, pos) | ((u32)U16At(s, pos + 2) << 16);
}

// Takes every write without keeping it: the writer's byte count grows past
// 4 GB without the memory.
class CountingStream : public ISequentialStream {
  public:
    IFACEMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count is constant because the object lives on the test's stack: a Release must not
    // delete it.
    IFACEMETHODIMP_(ULONG) AddRef() override {
        return 1;
    }
    IFACEMETHODIMP_(ULONG) Release() override {
        return 1;
    }
    IFACEMETHODIMP Read(void*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    // Claims the full count without looking at the buffer, so a caller may pass a length far
    // larger than the memory behind the pointer. The limit test depends on this.
    IFACEMETHODIMP Write(const void*, ULONG cb, ULONG* written) override {
        *written = cb;
        return S_OK;
    }
};

TEST(ZipWriter, WrittenArchiveReadsBack) {
    IStream* stream = nullptr;
    // TRUE ties the memory block to the stream, so the last Release frees both.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    // One repeated letter shrinks well, which makes the writer choose deflate for this entry.
    std::string text(3000, 'a');
    std::string noise(4096, '\0');
    u32 x = 12345;
    for (char& c : noise) {
        // A linear congruential generator with a fixed seed gives the same bytes on every run. The
        // u32 arithmetic wraps by definition, and the top byte is taken because the low bits
        // repeat after short periods. Such bytes do not shrink, which leads to a stored entry.
        x = x * 1103515245 + 12345;
        c = (char)(x >> 24);
    }
    {
        ZipWriter zw(stream);
        EXPECT_TRUE(zw.AddFileData("text.txt", text.data(), text.size(), 0x21, 0));
        // The literal is split before "e.bin" because e is a hex digit and would be read as part
        // of the \x9F escape.
        EXPECT_TRUE(zw.AddFileData("sub/Gr\xC3\xBC\xC3\x9F" "e.bin", noise.data(), noise.size()));
        EXPECT_TRUE(zw.AddFileData("empty", "", 0));
        EXPECT_TRUE(zw.WriteEndOfCentralDir());
    }
    std::string zip = StreamBytes(stream);
    // the first local header: UTF-8 flag, deflated; the second entry is stored
    EXPECT_EQ(zip.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(U16At(zip, 6), 0x0800);
    EXPECT_EQ(U16At(zip, 8), 8);
    // The search starts at 4 to step over the signature of the first entry, which is at 0.
    size_t second = zip.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(U16At(zip, second + 8), 0);

    std::unique_ptr<MultiFormatArchive> archive(OpenZipArchiveStream(stream, true));
    // The test gives up its reference before any entry is read, so the reads below also check that
    // the archive holds on to what it needs.
    stream->Release();
    ASSERT_TRUE(archive);
    auto& infos = archive->GetFileInfos();
    ASSERT_EQ(infos.Size(), 3u);
    EXPECT_STREQ(infos[1]->name, "sub/Gr\xC3\xBC\xC3\x9F" "e.bin");
    // Asked for in another case than the stored "text.txt": lookup by name ignores case.
    ByteSlice d = archive->GetFileDataByName("TEXT.txt");
    EXPECT_EQ(std::string((const char*)d.d, d.size), text);
    free(d.d);
    d = archive->GetFileDataById(1);
    EXPECT_EQ(std::string((const char*)d.d, d.size), noise);
    free(d.d);
}

TEST(ZipWriter, AddsFilesToAFile) {
    std::string dir = FixturePath("zip-writer");
    ASSERT_TRUE(dir::CreateAll(path::JoinTemp(dir.c_str(), "sub")));
    const char* inSub = path::JoinTemp(dir.c_str(), "sub\\page.txt");
    ASSERT_TRUE(file::WriteFile(inSub, ByteSlice("page text")));
    std::string zipPath = dir + "\\out.zip";
    {
        ZipWriter zw(zipPath.c_str());
        // The three successful calls name the same file differently: relative to the folder with
        // slashes for backslashes, by its last component, and by the name passed in.
        EXPECT_TRUE(zw.AddFileFromDir(inSub, dir.c_str()));
        EXPECT_TRUE(zw.AddFile(inSub));
        EXPECT_TRUE(zw.AddFile(inSub, "renamed.txt"));
        // A file outside the given folder has no relative name and is refused. Neither this nor
        // the missing file below may leave an entry behind or keep the archive from being
        // finished, hence exactly three entries afterwards.
        EXPECT_FALSE(zw.AddFileFromDir(inSub, "C:\\elsewhere"));
        EXPECT_FALSE(zw.AddFile(path::JoinTemp(dir.c_str(), "missing.txt")));
        EXPECT_TRUE(zw.WriteEndOfCentralDir());
    }
    std::unique_ptr<MultiFormatArchive> archive(OpenZipArchive(zipPath.c_str(), false));
    ASSERT_TRUE(archive);
    auto& infos = archive->GetFileInfos();
    ASSERT_EQ(infos.Size(), 3u);
    EXPECT_STREQ(infos[0]->name, "sub/page.txt");
    EXPECT_STREQ(infos[1]->name, "page.txt");
    EXPECT_STREQ(infos[2]->name, "renamed.txt");
    EXPECT_NE(infos[0]->fileTime, 0);
    ByteSlice d = archive->GetFileDataById(2);
    EXPECT_EQ(std::string((const char*)d.d, d.size), "page text");
    free(d.d);
}

TEST(ZipWriter, ZipsAFolderIntoMemory) {
    std::string dir = FixturePath("zip-from-dir");
    ASSERT_TRUE(dir::CreateAll(path::JoinTemp(dir.c_str(), "sub")));
    ASSERT_TRUE(file::WriteFile(path::JoinTemp(dir.c_str(), "top.txt"), ByteSlice("top")));
    ASSERT_TRUE(file::WriteFile(path::JoinTemp(dir.c_str(), "sub\\inner.txt"), ByteSlice("inner")));

    // A folder that does not exist gives a null stream, not an empty archive.
    EXPECT_EQ(CreateZipStreamFromDir(path::JoinTemp(dir.c_str(), "missing"), true), nullptr);

    // Without recursion the file in "sub" is left out, and the folder itself gets no entry either.
    IStream* flat = CreateZipStreamFromDir(dir.c_str(), false);
    ASSERT_TRUE(flat);
    std::unique_ptr<MultiFormatArchive> flatArchive(OpenZipArchiveStream(flat, false));
    flat->Release();
    ASSERT_TRUE(flatArchive);
    ASSERT_EQ(flatArchive->GetFileInfos().Size(), 1u);
    EXPECT_STREQ(flatArchive->GetFileInfos()[0]->name, "top.txt");

    IStream* deep = CreateZipStreamFromDir(dir.c_str(), true);
    ASSERT_TRUE(deep);
    // The raw bytes are copied while the test still holds the stream; the loop at the end scans
    // this copy for headers.
    std::string zip = StreamBytes(deep);
    std::unique_ptr<MultiFormatArchive> archive(OpenZipArchiveStream(deep, false));
    deep->Release();
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->GetFileInfos().Size(), 2u);
    // Looked up by name and not by position, so the test does not depend on the order in which the
    // folder is walked.
    EXPECT_NE(archive->GetFileId("sub/inner.txt"), MultiFormatArchive::kNoFileId);
    ByteSlice d = archive->GetFileDataByName("sub/inner.txt");
    EXPECT_EQ(std::string((const char*)d.d, d.size), "inner");
    free(d.d);
    // every entry carries the UTF-8 name flag
    for (size_t pos = zip.find("PK\x03\x04"); pos != std::string::npos; pos = zip.find("PK\x03\x04", pos + 4)) {
        EXPECT_EQ(U16At(zip, pos + 6), 0x0800);
    }
}

TEST(ZipWriter, EmptyArchiveIsTheEndRecordAlone) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    {
        ZipWriter zw(stream);
        EXPECT_TRUE(zw.WriteEndOfCentralDir());
    }
    std::string zip = StreamBytes(stream);
    stream->Release();
    // The end record is 22 bytes: the signature, then counts, directory size, directory offset and
    // comment length, which are all zero here.
    EXPECT_EQ(zip, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST(ZipWriter, RecordsCarryTheirFields) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    std::string text(3000, 'a');
    {
        ZipWriter zw(stream);
        // Time and date get different values so that swapped fields would be noticed.
        EXPECT_TRUE(zw.AddFileData("a.txt", text.data(), text.size(), 0x1234, 0x5678));
        EXPECT_TRUE(zw.AddFileData("b", "xyz", 3));
        EXPECT_TRUE(zw.WriteEndOfCentralDir());
    }
    std::string zip = StreamBytes(stream);
    stream->Release();
    // Computed here with zlib over the uncompressed text, so the expected value does not come from
    // the writer.
    u32 crc = (u32)crc32(0, (const Bytef*)text.data(), (uInt)text.size());
    // local header: version 20, UTF-8 flag, deflate, time before date, CRC, sizes, name, no extra
    EXPECT_EQ(U32At(zip, 0), 0x04034B50u);
    EXPECT_EQ(U16At(zip, 4), 20);
    EXPECT_EQ(U16At(zip, 6), 0x0800);
    EXPECT_EQ(U16At(zip, 8), 8);
    EXPECT_EQ(U16At(zip, 10), 0x1234);
    EXPECT_EQ(U16At(zip, 12), 0x5678);
    EXPECT_EQ(U32At(zip, 14), crc);
    // Read back and not compared with a constant, because the deflated size depends on the
    // compressor. The offsets below are built on it.
    u32 compressed = U32At(zip, 18);
    EXPECT_EQ(U32At(zip, 22), 3000u);
    EXPECT_EQ(U16At(zip, 26), 5);
    EXPECT_EQ(U16At(zip, 28), 0);
    EXPECT_EQ(zip.substr(30, 5), "a.txt");
    // A local header has 30 fixed bytes, followed by the 5-byte name and the data. The extra field
    // was checked to be empty, so nothing else lies between.
    size_t second = 30 + 5 + compressed;
    EXPECT_EQ(U32At(zip, second), 0x04034B50u);
    // The second entry takes 30 header bytes, 1 for the name "b" and 3 for its stored data; the
    // directory follows at once.
    size_t central = second + 30 + 1 + 3;
    // central headers: made by and needed 20, the same fields, attributes 0, where the local header is
    EXPECT_EQ(U32At(zip, central), 0x02014B50u);
    EXPECT_EQ(U16At(zip, central + 4), 20);
    EXPECT_EQ(U16At(zip, central + 6), 20);
    EXPECT_EQ(U16At(zip, central + 8), 0x0800);
    EXPECT_EQ(U16At(zip, central + 12), 0x1234);
    EXPECT_EQ(U16At(zip, central + 14), 0x5678);
    EXPECT_EQ(U32At(zip, central + 16), crc);
    EXPECT_EQ(U32At(zip, central + 38), 0u);
    EXPECT_EQ(U32At(zip, central + 42), 0u);
    // A central header has 46 fixed bytes before its name.
    size_t central2 = central + 46 + 5;
    EXPECT_EQ(U16At(zip, central2 + 10), 0) << "three bytes are stored";
    EXPECT_EQ(U32At(zip, central2 + 42), (u32)second);
    // end record: two entries, the directory's size and offset, nothing after it
    size_t end = central2 + 46 + 1;
    // This must hold before the end record is read, since the offsets below would otherwise point
    // at something else.
    ASSERT_EQ(zip.size(), end + 22);
    EXPECT_EQ(U32At(zip, end), 0x06054B50u);
    EXPECT_EQ(U16At(zip, end + 8), 2);
    EXPECT_EQ(U16At(zip, end + 10), 2);
    // The size covers both central headers with their names: 46 + 5 + 46 + 1 = 98 bytes.
    EXPECT_EQ(U32At(zip, end + 12), (u32)(end - central));
    EXPECT_EQ(U32At(zip, end + 16), (u32)central);
}

TEST(ZipWriter, EntriesPastTheFormatsLimitsAreRefusedAndReported) {
    struct Case {
        const char* name;
        std::function<bool(ZipWriter&)> step;
        bool ok;
        const char* report; // null: none
    };
    // The name limit is tested from both sides: 65535 equals UINT16_MAX and is refused, one byte
    // less is accepted.
    std::string longName(65535, 'n');
    std::string longestName(65534, 'n');
    // Results of the single adds are ignored: the entry count is judged when the directory is
    // written, so only that result is returned.
    auto entries = [](ZipWriter& zw, int n) {
        for (int i = 0; i < n; i++) {
            zw.AddFileData(std::to_string(i).c_str(), "", 0);
        }
        return zw.WriteEndOfCentralDir();
    };
    const Case cases[] = {
        {"name of 65535 bytes", [&](ZipWriter& zw) { return zw.AddFileData(longName.c_str(), "x", 1); }, false,
         "str::Len(nameUtf8) >= UINT16_MAX"},
        {"name of 65534 bytes", [&](ZipWriter& zw) { return zw.AddFileData(longestName.c_str(), "x", 1); }, true,
         nullptr},
        // refused before a byte of the data is read
        {"entry of 4 GB", [](ZipWriter& zw) { return zw.AddFileData("big", "x", 0xFFFFFFFF); }, false,
         "size >= UINT32_MAX"},
        {"65535 entries", [&](ZipWriter& zw) { return entries(zw, 65535); }, false, "fileCount >= UINT16_MAX"},
        {"65534 entries", [&](ZipWriter& zw) { return entries(zw, 65534); }, true, nullptr},
        {"directory past 4 GB",
         [](ZipWriter& zw) {
             // Each count fits in 32 bits, but together they make 0x100000000, one more than
             // UINT32_MAX. The one-byte literal is enough because CountingStream does not read it.
             return zw.Write("x", 0x80000000) && zw.Write("x", 0x80000000) && zw.WriteEndOfCentralDir();
         },
         false, "bytesWritten >= UINT32_MAX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingStream stream;
        // Declared after the stream, so the writer is destroyed first and does not outlive what it
        // writes to.
        ZipWriter zw(&stream);
        ReportWatch watch;
        EXPECT_EQ(c.step(zw), c.ok);
        // A refusal must be reported exactly once, and an accepted case must stay silent.
        EXPECT_EQ(watch.Count(), c.report ? 1 : 0);
        if (c.report) {
            EXPECT_EQ(watch.Last(), c.report);
        }
    }
}

TEST(ByteWriter, ByteOrders) {
    // The writes add up to 2 + 4 + 8 + 2 = 16 bytes, the size both writers are created with. The
    // number bytes count up from 1, so in big-endian order each equals its position. Write8x2
    // keeps its argument order in both writers.
    auto written = [](ByteWriter w) {
        w.Write16(0x0102);
        w.Write32(0x03040506);
        w.Write64(0x0708090A0B0C0D0Eull);
        w.Write8x2('a', 'b');
        return std::string(w.d.Get(), w.Size());
    };
    EXPECT_EQ(written(ByteWriterLE(16)), "\x02\x01\x06\x05\x04\x03\x0E\x0D\x0C\x0B\x0A\x09\x08\x07" "ab");
    EXPECT_EQ(written(ByteWriterBE(16)), "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E" "ab");
}

} // namespace
