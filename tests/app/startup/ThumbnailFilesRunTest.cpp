// The thumbnail files of recently opened documents, read back from the data
// folder after the program quit.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>

#include "../../base/TempFolder.h"
#include "TessaryRun.h"

namespace {

// The MD5 digest of s in lower-case hex, by CryptoAPI
std::string Md5Hex(const std::string& s) {
    HCRYPTPROV prov = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[16] = {};
    DWORD len = sizeof(digest);
    bool ok = CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
              CryptCreateHash(prov, CALG_MD5, 0, 0, &hash) && CryptHashData(hash, (const BYTE*)s.data(), (DWORD)s.size(), 0) &&
              CryptGetHashParam(hash, HP_HASHVAL, digest, &len, 0);
    if (hash) CryptDestroyHash(hash);
    if (prov) CryptReleaseContext(prov, 0);
    std::string hex;
    char buf[3];
    for (int i = 0; ok && i < 16; i++) {
        snprintf(buf, sizeof(buf), "%02x", digest[i]);
        hex += buf;
    }
    return hex;
}

} // namespace

// Opening a document writes its thumbnail into the data folder's
// "rodavozedavozev" folder, named by the MD5 digest of its path; the next
// open renders it again only when the document was saved a whole second or
// more after it, or when the file holds no picture.
TEST(ThumbnailFilesRun, WrittenOnOpenAndRenewedOnlyForANewerDocument) {
    TempFolder tmp;
    std::wstring pdf = tmp.dir + L"\\doc.pdf";
    ASSERT_TRUE(WriteBytes(pdf, TextPdf({"one"})));
    std::wstring data = tmp.dir + L"\\data";
    std::wstring thumb = data + L"\\rodavozedavozev\\" + ToWStrTemp(Md5Hex(ToUtf8Temp(pdf.c_str())).c_str()) + L".png";
    auto setDocTime = [&](const FILETIME& base, long long delta100ns) {
        HANDLE f = CreateFileW(pdf.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ULARGE_INTEGER u{{base.dwLowDateTime, base.dwHighDateTime}};
        u.QuadPart += delta100ns;
        FILETIME ft{u.LowPart, u.HighPart};
        SetFileTime(f, nullptr, nullptr, &ft);
        CloseHandle(f);
    };
    auto thumbTime = [&] {
        WIN32_FILE_ATTRIBUTE_DATA a{};
        GetFileAttributesExW(thumb.c_str(), GetFileExInfoStandard, &a);
        return a.ftLastWriteTime;
    };
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    setDocTime(now, -600000000LL);
    const struct {
        const char* step;
        bool written;
    } rounds[] = {{"first open", true}, {"unchanged", false}, {"saved 3 s after", true},
                  {"saved 0.3 s after", false}, {"an empty file", true}};
    FILETIME last{};
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE(rounds[round].step);
        TessaryRun run(TessaryExePath(), L"-appdata \"" + data + L"\" -log \"" + pdf + L"\"");
        HWND frame = run.WaitForFrameWithPage();
        ASSERT_NE(frame, nullptr);
        if (rounds[round].written) {
            EXPECT_TRUE(WaitUntil([&] {
                FILETIME t = thumbTime();
                return CompareFileTime(&last, &t) != 0;
            }, 20000));
        } else {
            // the history's picture (212 x 150) is asked for before the
            // thumbnails panel's: once the panel's came, none was asked for
            EXPECT_TRUE(WaitUntil([&] { return ReadLogFile(data).find("TaskSetPanelThumbnail") != std::string::npos; }));
            EXPECT_EQ(ReadLogFile(data).find("212 x 150"), std::string::npos);
        }
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
        FILETIME t = thumbTime();
        EXPECT_EQ(CompareFileTime(&t, &last) != 0, rounds[round].written);
        std::string bytes = ReadFileText(thumb);
        ASSERT_GT(bytes.size(), 24u);
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        last = t;
        if (round == 1) {
            setDocTime(t, 30000000LL);
        } else if (round == 2) {
            setDocTime(t, 3000000LL);
        } else if (round == 3) {
            ASSERT_TRUE(WriteBytes(thumb, ""));
            last = thumbTime();
        }
    }
}
