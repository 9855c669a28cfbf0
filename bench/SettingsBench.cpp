// Times reading and writing a large settings file (1,000 history entries,
// 200 favorites) and parsing 100 MB of text. Run it by hand:
//   tools/wine-run.sh build/bench/settings_bench.exe
#include "base/SettingsText.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "base/Timing.h"
#include "core/SettingsStructs.h"

#include <string>

// Builds one large in-memory settings tree, serializes it once, then uses that text both as the
// previous text for timed writes and as the input for timed reads. A separate pass feeds the
// parser a huge text of mostly malformed lines, to see how it copes with size rather than with
// real settings. Timers cover just the serialize or parse call; freeing results and resetting the
// temp allocator happen outside them.
constexpr int kFileStates = 1000;
constexpr int kFavorites = 200;
constexpr int kRuns = 20;
constexpr size_t kHugeTextSize = 100 * 1024 * 1024;

static GlobalPrefs* MakeBigPrefs() {
    GlobalPrefs* prefs = ParseGlobalPrefs(nullptr);
    for (int i = 0; i < kFileStates; i++) {
        char* path = str::Format("C:\\Users\\someone\\Documents\\library\\book number %d.pdf", i);
        FileState* fs = NewFileState(path);
        str::Free(path);
        // Varies the values by index so entries differ: page numbers run 1 to 300 and start over,
        // so i = 299 gives 300 and i = 300 gives 1.
        fs->PageNo = i % 300 + 1;
        fs->OpenCount = i % 17;
        fs->ScrollPos = {(float)i * 0.5f, (float)i * 1.25f};
        // Entry 10 gets two values, 0 and 3; every eighth entry gets none.
        for (int j = 0; j < i % 8; j++) {
            fs->TocState->Append(j * 3);
        }
        if (i < kFavorites) {
            fs->Favorites->Append(NewFavorite(i + 2, "chapter start", nullptr));
        }
        prefs->FileStates->Append(fs);
    }
    return prefs;
}

static void PrintTimes(const char* what, double bestMs, double totalMs) {
    printf("  %-34s best %7.2f ms   mean %7.2f ms\n", what, bestMs, totalMs / kRuns);
}

static void BenchBigFile() {
    GlobalPrefs* prefs = MakeBigPrefs();
    ByteSlice text = SerializeGlobalPrefs(prefs, nullptr);
    printf("settings file: %d FileStates, %d favorites, %zu bytes\n", kFileStates, kFavorites, text.size);

    double best = 1e9, total = 0;
    for (int i = 0; i < kRuns; i++) {
        i64 t = TimeStampNow();
        ByteSlice again = SerializeGlobalPrefs(prefs, (const char*)text.d);
        double ms = ElapsedMs(t);
        free(again.d);
        ResetTempAllocator();
        best = std::min(best, ms);
        total += ms;
    }
    PrintTimes("write (with previous text)", best, total);

    // Cleared so the write figures don't leak into the read figures.
    best = 1e9, total = 0;
    for (int i = 0; i < kRuns; i++) {
        i64 t = TimeStampNow();
        GlobalPrefs* back = ParseGlobalPrefs((const char*)text.d);
        double ms = ElapsedMs(t);
        DeleteGlobalPrefs(back);
        ResetTempAllocator();
        best = std::min(best, ms);
        total += ms;
    }
    PrintTimes("read", best, total);
    free(text.d);
    DeleteGlobalPrefs(prefs);
}

static void BenchHugeText() {
    std::string text;
    // The loop overshoots by less than one 33-byte line, so the text never reallocates.
    text.reserve(kHugeTextSize + 64);
    u32 seed = 7;
    while (text.size() < kHugeTextSize) {
        // Unsigned wraparound is intended; the fixed seed gives the same text on each run.
        seed = seed * 1103515245 + 12345;
        // About one line in five opens a block that nothing closes, so nesting keeps getting
        // deeper.
        text += (seed >> 20) % 5 == 0 ? "deep [\n" : "key = value with \xff invalid utf-8\n";
    }
    i64 t = TimeStampNow();
    GlobalPrefs* prefs = ParseGlobalPrefs(text.c_str());
    double ms = ElapsedMs(t);
    printf("100 MB of text: %zu bytes read into settings in %.0f ms\n", text.size(), ms);
    DeleteGlobalPrefs(prefs);
    ResetTempAllocator();
}

int main() {
    BenchBigFile();
    BenchHugeText();
    return 0;
}
