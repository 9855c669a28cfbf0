// The files a stress test opens: the one file of the command line, or the
// documents of a folder that a worker thread walks. One provider may be
// shared by the windows of a run: it is reference-counted, and NextFile,
// Restart and GetFilesLeft are called on the UI thread only.
#pragma once

#include "app/devtools/StressTestPlan.h"
#include "base/StrVec.h"

#include <atomic>

class StrQueue;

// "1000.mobi", a file no run opens
bool IsStressTestSkippedFile(const char* path);

// False for the file "1000.mobi"; with a filter ("*.pdf;*.cbz") the file
// name must match it. The kind from the extension must be one the tools
// test; failing that, with a filter, the kind sniffed from the content.
bool IsStressTestSupportedFile(const char* path, const char* filter);

class TestFileProvider {
  public:
    TestFileProvider() = default;
    virtual ~TestFileProvider() = default;
    TestFileProvider(const TestFileProvider&) = delete;
    TestFileProvider& operator=(const TestFileProvider&) = delete;

    // the next file to test, a heap string the caller frees; null at the end
    virtual char* NextFile() = 0;
    // hands the files out again from the start
    virtual void Restart() = 0;
    virtual int GetFilesLeft() = 0;

    void AddRef();
    // deletes the provider when the last reference goes
    void Release();

  private:
    std::atomic<int> refs{1};
};

// a fixed list of paths
class FileListProvider : public TestFileProvider {
  public:
    explicit FileListProvider(const char* path);
    char* NextFile() override;
    void Restart() override;
    int GetFilesLeft() override;

  private:
    StrVec files;
    int nextIdx = 0;
};

// The supported documents of a folder and its sub-folders, in the order
// the walk finds them or, with random, drawn at random from what the walk
// has found so far.
class DirFileProvider : public TestFileProvider {
  public:
    // a filter of "*" (or null) lets every supported file through;
    // maxFilesToScan > 0 ends the list after that many files
    DirFileProvider(const char* folder, const char* filter, int maxFilesToScan, bool random, u32 seed);
    ~DirFileProvider() override;
    char* NextFile() override;
    void Restart() override;
    int GetFilesLeft() override;

  private:
    char* folder = nullptr;
    char* filter = nullptr;
    int maxFilesToScan = 0;
    bool random = false;
    StressRandom rnd;
    std::atomic<int> handedOut{0};
    // filled by the walker thread; deleted only once the walk has ended
    StrQueue* queue = nullptr;

    void StartWalk();
    void EndWalk();
    // the next queued path (owned by the queue), or null at the end
    char* TakeNext();
};
