// An early open is a record of the process's lifetime: at most one is made,
// by the UI thread before any loading thread starts, so every thread that
// reads it sees it whole. Its state moves once from opening to taken (by one
// load) or dropped (start-up ended without a load of that file), under its
// lock; the engine then belongs to the load, or is freed by whoever sees the
// open ended last.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StartupSteps.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/Threading.h"
#include "core/FileArgs.h"
#include "ui/frame/EarlyOpen.h"
#include "ui/frame/EngineBridge.h"
#include "ui/frame/Frame.h"
#include "view/DisplayModel.h"

namespace {

enum class EarlyOpenState { None, Opening, Taken, Dropped };

struct EarlyOpen {
    CRITICAL_SECTION lock;
    EarlyOpenState state = EarlyOpenState::None;
    // the document as a load names it (LoadArgs::fileName); freed once no
    // load can ask for it any more
    char* path = nullptr;
    // the same as given (without parameters), before it was normalized
    char* givenPath = nullptr;
    int renderQuality = 0;
    // set by the open's thread when it ended; kept open for the process:
    // the thread may still set it after the record was dropped
    HANDLE ended = nullptr;
    // the open's result and its page boxes, until taken or freed
    EngineBase* engine = nullptr;
    PageInfo* pageBoxes = nullptr;
    bool openEnded = false;
    // the document wanted a password, which only the load can ask for
    bool wantedPassword = false;
};

EarlyOpen gEarlyOpen;

// The early open asks nobody: it only notes that the document is locked, so
// that the load opens it again with its prompt.
class NotePasswordWanted : public PasswordUI {
  public:
    bool wanted = false;
    char* GetPassword(const char*, const u8*, u8*, bool* saveKeyOut) override {
        wanted = true;
        *saveKeyOut = false;
        return nullptr;
    }
};

// path: the thread's own copy, freed here (the record's may go meanwhile)
void EarlyOpenThread(char* path) {
    EarlyOpen& eo = gEarlyOpen;
    // a help file is read by its load, which makes its browser window
    NotePasswordWanted pwdUI;
    EngineBase* engine = IsChmFile(path) ? nullptr : OpenEngineForFile(path, &pwdUI, eo.renderQuality);
    str::Free(path);
    // the load may take the engine on the UI thread, before the frame is
    // first shown: what it reads first is read here
    PageInfo* pageBoxes = engine ? ReadDocumentAhead(engine) : nullptr;
    EnterCriticalSection(&eo.lock);
    bool dropped = eo.state == EarlyOpenState::Dropped;
    if (!dropped) {
        eo.engine = engine;
        eo.pageBoxes = pageBoxes;
        engine = nullptr;
        pageBoxes = nullptr;
    }
    eo.wantedPassword = pwdUI.wanted;
    eo.openEnded = true;
    LeaveCriticalSection(&eo.lock);
    SafeEngineRelease(&engine);
    free(pageBoxes);
    SetEvent(eo.ended);
}

// the early open of path, now taken by the caller; false when there is none
bool ClaimEarlyOpen(const char* path, int renderQuality) {
    EarlyOpen& eo = gEarlyOpen;
    if (eo.state == EarlyOpenState::None) {
        // never started: its lock was never made either
        return false;
    }
    EnterCriticalSection(&eo.lock);
    bool claimed = eo.state == EarlyOpenState::Opening && eo.renderQuality == renderQuality &&
                   path::IsSame(eo.path, path);
    if (claimed) {
        eo.state = EarlyOpenState::Taken;
        str::FreePtr(&eo.path);
        str::FreePtr(&eo.givenPath);
    }
    LeaveCriticalSection(&eo.lock);
    return claimed;
}

} // namespace

void StartEarlyOpen(const char* path, int renderQuality) {
    EarlyOpen& eo = gEarlyOpen;
    if (ReportIf(eo.state != EarlyOpenState::None) || str::IsEmpty(path)) {
        return;
    }
    // the name a load of this file will give (parameters off, normalized)
    LoadArgs args(path, nullptr);
    eo.ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!eo.ended) {
        return;
    }
    InitializeCriticalSection(&eo.lock);
    eo.path = str::Dup(args.fileName);
    eo.givenPath = str::Dup(args.fileArgs ? args.fileArgs->cleanPath : path);
    eo.renderQuality = renderQuality;
    eo.state = EarlyOpenState::Opening;
    logf("EarlyOpen: opening '%s' while the window is made\n", eo.path);
    NoteStartupStep("early open: thread starting");
    RunAsync(MkFnCallback(EarlyOpenThread, str::Dup(eo.path)), "EarlyOpenThread");
}

const char* EarlyOpenNameTemp(const char* path) {
    EarlyOpen& eo = gEarlyOpen;
    if (eo.state == EarlyOpenState::None || !path) {
        return nullptr;
    }
    const char* name = nullptr;
    EnterCriticalSection(&eo.lock);
    if (eo.state == EarlyOpenState::Opening && str::Eq(eo.givenPath, path)) {
        name = str::DupTemp(eo.path);
    }
    LeaveCriticalSection(&eo.lock);
    return name;
}

bool EarlyOpenReady(const char* path, int renderQuality) {
    EarlyOpen& eo = gEarlyOpen;
    if (eo.state == EarlyOpenState::None || !path) {
        return false;
    }
    EnterCriticalSection(&eo.lock);
    bool ready = eo.state == EarlyOpenState::Opening && eo.openEnded && eo.engine && eo.renderQuality == renderQuality &&
                 path::IsSame(eo.path, path);
    LeaveCriticalSection(&eo.lock);
    return ready;
}

void ReadOutlineAndTitleAhead(EngineBase* engine) {
    if (engine && engine->kind == kindEngineMupdf) {
        engine->GetToc();
        engine->GetProperty(kPropTitle);
    }
}

PageInfo* ReadDocumentAhead(EngineBase* engine) {
    ReadOutlineAndTitleAhead(engine);
    return engine->PageCount() > 0 ? DisplayModel::ReadPageBoxes(engine) : nullptr;
}

EngineBase* OpenEngineForLoad(const char* path, PasswordUI* pwdUI, int renderQuality, PageInfo** pageBoxes) {
    EarlyOpen& eo = gEarlyOpen;
    *pageBoxes = nullptr;
    if (ClaimEarlyOpen(path, renderQuality)) {
        WaitForSingleObject(eo.ended, INFINITE);
        EnterCriticalSection(&eo.lock);
        EngineBase* engine = eo.engine;
        eo.engine = nullptr;
        *pageBoxes = eo.pageBoxes;
        eo.pageBoxes = nullptr;
        bool wantedPassword = eo.wantedPassword;
        LeaveCriticalSection(&eo.lock);
        if (engine) {
            logf("EarlyOpen: the load of '%s' takes the engine opened early\n", path);
            return engine;
        }
        // Opening again would fail again, and would run again whatever the
        // failed open ran: a PostScript file's converter, say, until its
        // time-out.
        if (!wantedPassword) {
            return nullptr;
        }
    }
    return OpenEngineForFile(path, pwdUI, renderQuality);
}

void DropEarlyOpen() {
    EarlyOpen& eo = gEarlyOpen;
    if (eo.state == EarlyOpenState::None) {
        return;
    }
    EngineBase* engine = nullptr;
    PageInfo* pageBoxes = nullptr;
    EnterCriticalSection(&eo.lock);
    if (eo.state == EarlyOpenState::Opening) {
        eo.state = EarlyOpenState::Dropped;
        str::FreePtr(&eo.path);
        str::FreePtr(&eo.givenPath);
        engine = eo.engine;
        eo.engine = nullptr;
        pageBoxes = eo.pageBoxes;
        eo.pageBoxes = nullptr;
    }
    LeaveCriticalSection(&eo.lock);
    SafeEngineRelease(&engine);
    free(pageBoxes);
}
