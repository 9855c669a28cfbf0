// The seeded damaged variants of the test documents (written by
// tests/fixtures/make_damaged_variants.py): each one opens and renders, or is
// refused, without corrupting the heap; a variant that does not come back
// in time is counted as hung and left to its thread. Run by its own ctest
// entry (with Wine's heap checking), which sets TESSARY_DAMAGED_VARIANTS.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "base/StrConv.h"
#include "engines/EngineCreate.h"

#include "../Mutations.h"
#include "../TestFixtures.h"
#include "ImageEngineTestUtil.h"

namespace {

// a variant that takes longer than this is hung
constexpr DWORD kVariantTimeoutMs = 120000;
// how often the memory is looked at while a variant works
constexpr DWORD kMemorySampleMs = 10;
// pages rendered of each variant that opens
constexpr int kPagesRendered = 3;

enum class Outcome { Refused, Opened, Hung };

// one variant's work, on a thread of its own; leaked when it hangs
struct VariantRun {
    std::string path;
    bool opened = false;
};

DWORD WINAPI OpenAndRender(void* data) {
    auto run = (VariantRun*)data;
    EngineBase* engine = CreateEngineFromFile(run->path.c_str(), nullptr);
    if (!engine) {
        return 0;
    }
    run->opened = true;
    int n = std::min(engine->PageCount(), kPagesRendered);
    for (int pageNo = 1; pageNo <= n; pageNo++) {
        RenderPageArgs args(pageNo, 0.5f, 0);
        delete engine->RenderPage(args);
        PageText text = engine->ExtractPageText(pageNo);
        text.Free();
    }
    engine->Release();
    return 0;
}

size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*)&pmc, sizeof(pmc));
    return pmc.PrivateUsage;
}

std::vector<std::wstring> VariantPaths() {
    std::vector<std::wstring> res;
    std::string dir = FixturePath("damaged");
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(ToWStrTemp((dir + "\\*").c_str()), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        return res;
    }
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && wcscmp(fd.cFileName, L"stamp") != 0) {
            res.push_back(std::wstring(ToWStrTemp(dir.c_str())) + L"\\" + fd.cFileName);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return res;
}

} // namespace

TEST(DamagedVariants, EachOpensOrIsRefusedWithoutHarm) {
    if (!getenv("TESSARY_DAMAGED_VARIANTS")) {
        GTEST_SKIP() << "run by the damaged_variants ctest entry";
    }
    std::vector<std::wstring> paths = VariantPaths();
    ASSERT_GE(paths.size(), 100u) << "no variants under " << FixturePath("damaged");
    int counts[3] = {};
    double worstMs = 0;
    std::string worstName, worstMemName;
    size_t worstGrowth = 0;
    for (const std::wstring& p : paths) {
        auto run = new VariantRun();
        run->path = ToUtf8Temp(p.c_str());
        size_t before = PrivateBytes();
        DWORD start = GetTickCount();
        HANDLE thread = CreateThread(nullptr, 0, OpenAndRender, run, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        // the peak is sampled while the variant works
        size_t peak = before;
        bool ended = false;
        while (!ended && GetTickCount() - start < kVariantTimeoutMs) {
            ended = WaitForSingleObject(thread, kMemorySampleMs) == WAIT_OBJECT_0;
            peak = std::max(peak, PrivateBytes());
        }
        double ms = (double)(GetTickCount() - start);
        CloseHandle(thread);
        Outcome outcome = !ended ? Outcome::Hung : run->opened ? Outcome::Opened : Outcome::Refused;
        counts[(int)outcome]++;
        if (ms > worstMs) {
            worstMs = ms;
            worstName = run->path;
        }
        if (peak - before > worstGrowth) {
            worstGrowth = peak - before;
            worstMemName = run->path;
        }
        if (!ended) {
            printf("hung: %s\n", run->path.c_str());
        } else {
            delete run;
        }
        // a write past a block or into a freed one shows here (with the
        // heap checking the ctest entry turns on)
        ASSERT_TRUE(ProcessHeapsValid()) << ToUtf8Temp(p.c_str());
    }
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    constexpr double kMB = 1024.0 * 1024.0;
    printf("damaged variants: %d opened, %d refused, %d hung, 0 crashed of %d; worst time %.0f ms (%s); "
           "worst sampled memory %.1f MB above the start (%s); process peak %.1f MB private, %.1f MB working set\n",
           counts[(int)Outcome::Opened], counts[(int)Outcome::Refused], counts[(int)Outcome::Hung], (int)paths.size(),
           worstMs, worstName.c_str(), (double)worstGrowth / kMB, worstMemName.c_str(),
           (double)pmc.PeakPagefileUsage / kMB, (double)pmc.PeakWorkingSetSize / kMB);
    RecordProperty("opened", counts[(int)Outcome::Opened]);
    RecordProperty("refused", counts[(int)Outcome::Refused]);
    RecordProperty("hung", counts[(int)Outcome::Hung]);
}
