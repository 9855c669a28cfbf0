#include "app/devtools/StressTestFiles.h"

#include "app/devtools/Benchmark.h"
#include "base/DirIter.h"
#include "base/FileKinds.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrQueue.h"
#include "base/StrUtil.h"

// a file that hangs the ebook engine; it stays out of every run
constexpr const char* kStressTestSkippedFileName = "1000.mobi";

bool IsStressTestSkippedFile(const char* path) {
    return str::EqI(path::GetBaseNameNoFree(path), kStressTestSkippedFileName);
}

bool IsStressTestSupportedFile(const char* path, const char* filter) {
    if (!path || IsStressTestSkippedFile(path)) {
        return false;
    }
    if (filter && !path::MatchFilter(path, filter)) {
        return false;
    }
    Kind byName = GuessFileType(path, false);
    if (IsBenchmarkedKind(byName)) {
        return true;
    }
    if (!filter) {
        return false;
    }
    // a filter picked the file by name: a document under an odd extension
    // is still tested by its content
    Kind sniffed = GuessFileType(path, true);
    return sniffed != byName && IsBenchmarkedKind(sniffed);
}

void TestFileProvider::AddRef() {
    refs++;
}

void TestFileProvider::Release() {
    int n = --refs;
    if (ReportIf(n < 0)) {
        return;
    }
    if (n == 0) {
        delete this;
    }
}

FileListProvider::FileListProvider(const char* path) {
    files.Append(path);
}

char* FileListProvider::NextFile() {
    if (nextIdx >= files.Size()) {
        return nullptr;
    }
    return str::Dup(files.At(nextIdx++));
}

void FileListProvider::Restart() {
    nextIdx = 0;
}

int FileListProvider::GetFilesLeft() {
    return files.Size();
}

DirFileProvider::DirFileProvider(const char* folderIn, const char* filterIn, int maxFilesToScan, bool random,
                                 u32 seed)
    : maxFilesToScan(maxFilesToScan), random(random), rnd(seed) {
    folder = str::Dup(folderIn);
    if (filterIn && !str::Eq(filterIn, "*")) {
        filter = str::Dup(filterIn);
    }
    StartWalk();
}

DirFileProvider::~DirFileProvider() {
    EndWalk();
    str::Free(folder);
    str::Free(filter);
}

void DirFileProvider::StartWalk() {
    queue = new StrQueue();
    DirTraverseThread(queue, folder, true);
}

// The walker appends to the queue until it marks it finished: the queue
// can only go once the walk is over, so what is left is drained first.
void DirFileProvider::EndWalk() {
    if (!queue) {
        return;
    }
    while (!StrQueue::IsSentinel(queue->PopFront())) {
    }
    delete queue;
    queue = nullptr;
}

namespace {

// a draw among the queued paths, made while the queue is locked
struct RandomDraw {
    StressRandom* rnd = nullptr;
    char* taken = nullptr;
};

void TakeRandomPath(RandomDraw* draw, StrVec* strings) {
    int idx = draw->rnd->Next() % strings->Size();
    draw->taken = strings->RemoveAt(idx);
}

} // namespace

char* DirFileProvider::TakeNext() {
    if (!random) {
        char* s = queue->PopFront();
        return StrQueue::IsSentinel(s) ? nullptr : s;
    }
    // draws among the files found so far; waits while there are none yet
    RandomDraw draw;
    draw.rnd = &rnd;
    if (!queue->Access(MkFnCallback(TakeRandomPath, &draw))) {
        return nullptr;
    }
    return draw.taken;
}

char* DirFileProvider::NextFile() {
    if (maxFilesToScan > 0 && handedOut >= maxFilesToScan) {
        return nullptr;
    }
    for (;;) {
        char* path = TakeNext();
        if (!path) {
            return nullptr;
        }
        if (IsStressTestSupportedFile(path, filter)) {
            handedOut++;
            return str::Dup(path);
        }
    }
}

void DirFileProvider::Restart() {
    EndWalk();
    handedOut = 0;
    StartWalk();
}

int DirFileProvider::GetFilesLeft() {
    return queue ? queue->Size() : 0;
}
