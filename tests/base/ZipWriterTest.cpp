// ZIP archives written to memory and read back with the archive reader.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/Archive.h"
#include "base/ByteWriter.h"
#include "base/ComStream.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/ZipWriter.h"

#include "../TestFixtures.h"

namespace {

std::string StreamBytes(IStream* stream) {
    ByteSlice d = GetDataFromStream(stream);
    std::string s((const char*)d.d, d.size);
    free(d.d);
    return s;
}

u16 U16At(const std::string& s, size_t pos) {
    return (u16)((u8)s[pos] | ((u8)s[pos + 1] << 8));
}

TEST(ZipWriter, WrittenArchiveReadsBack) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    std::string text(3000, 'a');
    std::string noise(4096, '\0');
    u32 x = 12345;
    for (char& c : noise) {
        x = x * 1103515245 + 12345;
        c = (char)(x >> 24);
    }
    {
        ZipWriter zw(stream);
        EXPECT_TRUE(zw.AddFileData("text.txt", text.data(), text.size(), 0x21, 0));
        EXPECT_TRUE(zw.AddFileData("sub/Gr\xC3\xBC\xC3\x9F" "e.bin", noise.data(), noise.size()));
        EXPECT_TRUE(zw.AddFileData("empty", "", 0));
        EXPECT_TRUE(zw.WriteEndOfCentralDir());
    }
    std::string zip = StreamBytes(stream);
    // the first local header: UTF-8 flag, deflated; the second entry is stored
    EXPECT_EQ(zip.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(U16At(zip, 6), 0x0800);
    EXPECT_EQ(U16At(zip, 8), 8);
    size_t second = zip.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(U16At(zip, second + 8), 0);

    std::unique_ptr<MultiFormatArchive> archive(OpenZipArchiveStream(stream, true));
    stream->Release();
    ASSERT_TRUE(archive);
    auto& infos = archive->GetFileInfos();
    ASSERT_EQ(infos.Size(), 3u);
    EXPECT_STREQ(infos[1]->name, "sub/Gr\xC3\xBC\xC3\x9F" "e.bin");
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
        EXPECT_TRUE(zw.AddFileFromDir(inSub, dir.c_str()));
        EXPECT_TRUE(zw.AddFile(inSub));
        EXPECT_TRUE(zw.AddFile(inSub, "renamed.txt"));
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

TEST(ZipWriter, EmptyArchiveIsTheEndRecordAlone) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    {
        ZipWriter zw(stream);
        EXPECT_TRUE(zw.WriteEndOfCentralDir());
    }
    std::string zip = StreamBytes(stream);
    stream->Release();
    EXPECT_EQ(zip, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST(ByteWriter, ByteOrders) {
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
