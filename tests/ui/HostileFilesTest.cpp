// Hostile files given to the real Tessary.exe: zip bombs whose one entry
// inflates to hundreds of megabytes or more. The window answers all through,
// the load ends soon (the entry is refused unread), the process never holds
// the inflated bytes, and it closes cleanly.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <zlib.h>

#include <string>

#include "../WindowAnswer.h"
#include "ViewerProcess.h"

namespace {

// a frame that takes longer than this to answer a message is frozen
constexpr DWORD kAnswerMs = 1000;
// refusing the entry takes a moment; reading it took half a minute or more
constexpr DWORD kOutcomeMs = 15000;
// the program itself, the library and a page: far below the bombs
constexpr double kPeakMb = 400;

void PutLE16(std::string& s, unsigned v) {
    s += (char)(v & 0xFF);
    s += (char)(v >> 8 & 0xFF);
}
void PutLE32(std::string& s, unsigned v) {
    PutLE16(s, v & 0xFFFF);
    PutLE16(s, v >> 16);
}

// A zip of one deflated entry of `megabytes` of zeros, made without holding them.
std::string ZipBomb(const char* name, unsigned megabytes) {
    std::string zeros(1 << 20, '\0');
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string deflated;
    std::string out(1 << 16, '\0');
    uLong crc = crc32(0, nullptr, 0);
    for (unsigned i = 0; i <= megabytes; i++) {
        bool last = i == megabytes;
        z.next_in = (Bytef*)zeros.data();
        z.avail_in = last ? 0 : (uInt)zeros.size();
        if (!last) {
            crc = crc32(crc, (const Bytef*)zeros.data(), (uInt)zeros.size());
        }
        do {
            z.next_out = (Bytef*)out.data();
            z.avail_out = (uInt)out.size();
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            deflated.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    unsigned size = megabytes << 20;
    unsigned nameLen = (unsigned)strlen(name);
    std::string local, central, end;
    PutLE32(local, 0x04034B50);
    for (unsigned v : {20u, 0u, 8u, 0u, 0x21u}) {
        PutLE16(local, v);
    }
    for (unsigned v : {(unsigned)crc, (unsigned)deflated.size(), size}) {
        PutLE32(local, v);
    }
    PutLE16(local, nameLen);
    PutLE16(local, 0);
    local += name;
    PutLE32(central, 0x02014B50);
    for (unsigned v : {20u, 20u, 0u, 8u, 0u, 0x21u}) {
        PutLE16(central, v);
    }
    for (unsigned v : {(unsigned)crc, (unsigned)deflated.size(), size}) {
        PutLE32(central, v);
    }
    for (unsigned v : {nameLen, 0u, 0u, 0u, 0u}) {
        PutLE16(central, v);
    }
    PutLE32(central, 0);
    PutLE32(central, 0);
    central += name;
    PutLE32(end, 0x06054B50);
    for (unsigned v : {0u, 0u, 1u, 1u}) {
        PutLE16(end, v);
    }
    PutLE32(end, (unsigned)central.size());
    PutLE32(end, (unsigned)(local.size() + deflated.size()));
    PutLE16(end, 0);
    return local + deflated + central + end;
}

bool WriteFileBytes(const std::wstring& path, const std::string& data) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, data.data(), (DWORD)data.size(), &n, nullptr) && n == data.size();
    if (f != INVALID_HANDLE_VALUE) {
        CloseHandle(f);
    }
    return ok;
}

double PeakPrivateMb(HANDLE process) {
    PROCESS_MEMORY_COUNTERS_EX pmc = {sizeof(pmc)};
    GetProcessMemoryInfo(process, (PROCESS_MEMORY_COUNTERS*)&pmc, sizeof(pmc));
    return pmc.PeakPagefileUsage / 1048576.0;
}

bool LoadEnded(const std::string& log) {
    return log.find("ShowErrorLoading:") != std::string::npos || log.find("' into its tab in ") != std::string::npos;
}

} // namespace

TEST(HostileFilesProcess, AZipBombIsRefusedWhileTheWindowAnswers) {
    struct {
        const wchar_t* file;
        const char* entry;
        unsigned megabytes;
    } cases[] = {
        // a book over any real one, under the archive's limit
        {L"bomb.fb2.zip", "book.fb2", 200},
        // a comic page over the largest image the decoders take
        {L"bomb.cbz", "page1.png", 512},
    };
    TempFolder tmp;
    for (auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::wstring path = tmp.dir + L"\\" + c.file;
        ASSERT_TRUE(WriteFileBytes(path, ZipBomb(c.entry, c.megabytes)));
        ViewerProcess viewer(ToUtf8Temp(path.c_str()), {}, L"-log");
        ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
        HWND frame = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (frame = FindProcessWindow(viewer.pi.dwProcessId, kFrameClassName)); }));

        AnswerGauge gauge(frame);
        WindowAnswer slowest;
        DWORD start = GetTickCount();
        bool ended = false;
        while (!ended && GetTickCount() - start < kOutcomeMs) {
            slowest = Slower(slowest, gauge.Ask(frame));
            ended = LoadEnded(viewer.ReadLog());
            Sleep(20);
        }
        EXPECT_TRUE(ended) << "the load went on for " << kOutcomeMs << " ms; its log:\n" << viewer.ReadLog();
        EXPECT_LT(slowest.blamedMs, kAnswerMs) << "the frame stopped answering: " << slowest.Describe();
        EXPECT_LT(PeakPrivateMb(viewer.pi.hProcess), kPeakMb);

        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(viewer.WaitForExit(&exitCode)) << viewer.ReadLog();
        EXPECT_EQ(0u, exitCode);
    }
}
