// Opens each file of a list in the real viewer, one process per file, and
// watches its window from outside as a user would feel it: a thread asks the
// frame with WM_NULL every ~20 ms from the moment it appears until it is
// closed, while the sweep waits for the document to arrive (or be refused)
// and then types Page Down x5, End, Ctrl+Home, a zoom key and Ctrl+W and
// closes the frame.
//
// Per file it prints one tab-separated row:
//   outcome  gap_ms  wall_gap_ms  arrival_ms  peak_mb  file
// outcome: opened (the document came into its tab), refused (the load
// failed and the window said so), password (it asked for one and was
// cancelled), crashed (exit code not 0, or a crash
// report), hung (still running 10 s after WM_CLOSE; it is then ended),
// nowindow (no frame within the start limit), noarrival (neither opened
// nor refused within the arrival limit).
// gap_ms is the longest the frame kept the sweep waiting for an answer,
// discounted for a machine too busy to run anything (tests/WindowAnswer.h);
// wall_gap_ms the same on the wall clock.
//
// Usage: hostile_window_sweep.exe TESSARY.EXE LIST DATA_ROOT
// The rows also go to DATA_ROOT\rows.tsv, each as soon as its file is done.
// LIST holds one document a line, optionally followed by a tab and a
// settings file that is put into the document's fresh data folder first.
#include <windows.h>
#include <psapi.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "TypedKeys.h"
#include "ViewerProcess.h"
#include "WindowAnswer.h"

static const DWORD kFrameLimitMs = 30000;
static const DWORD kArrivalLimitMs = 30000;
static const DWORD kCloseLimitMs = 10000;
static const DWORD kPingEveryMs = 20;

static std::wstring Widen(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n ? n - 1 : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    return w;
}

static std::string ReadWholeFile(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string s;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n) {
        s.append(buf, n);
    }
    CloseHandle(h);
    return s;
}

static double PeakPrivateMb(HANDLE process) {
    PROCESS_MEMORY_COUNTERS_EX pmc = {sizeof(pmc)};
    if (!GetProcessMemoryInfo(process, (PROCESS_MEMORY_COUNTERS*)&pmc, sizeof(pmc))) {
        return 0;
    }
    return std::max(pmc.PeakPagefileUsage, pmc.PagefileUsage) / 1048576.0;
}

// Asks the frame again and again from a thread of its own, and keeps the
// longest wait.
class Pinger {
  public:
    explicit Pinger(HWND frame) : frame(frame) {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~Pinger() {
        stop = true;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    WindowAnswer slowest;
    DWORD slowestWallMs = 0;

  private:
    static DWORD WINAPI Run(void* p) {
        auto* self = (Pinger*)p;
        AnswerGauge gauge(self->frame);
        while (!self->stop && IsWindow(self->frame)) {
            WindowAnswer a = gauge.Ask(self->frame);
            if (!IsWindow(self->frame)) {
                break; // a close that went through meanwhile is no wait
            }
            self->slowest = Slower(self->slowest, a);
            self->slowestWallMs = std::max(self->slowestWallMs, a.wallMs);
            Sleep(kPingEveryMs);
        }
        return 0;
    }
    HWND frame;
    HANDLE thread = nullptr;
    std::atomic<bool> stop{false};
};

// the keys a reader gives a document just opened, each once the frame has
// taken the one before
static void UseTheDocument(HWND frame) {
    std::vector<std::vector<WORD>> keys = {{VK_NEXT}, {VK_NEXT}, {VK_NEXT}, {VK_NEXT}, {VK_NEXT},
                                           {VK_END},  {VK_CONTROL, VK_HOME}, {VK_CONTROL, VK_ADD}, {VK_CONTROL, 'W'}};
    for (auto& k : keys) {
        if (!IsWindow(frame)) {
            return;
        }
        SetForegroundWindow(frame);
        Type(k);
        DWORD_PTR res;
        SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 15000, &res);
        Sleep(50);
    }
}

struct Row {
    const char* outcome = "opened";
    DWORD gapMs = 0;
    DWORD wallGapMs = 0;
    long arrivalMs = -1;
    double peakMb = 0;
};

static const char* Arrival(const std::string& log) {
    if (log.find("ShowErrorLoading:") != std::string::npos || log.find("ShowFileNotFound:") != std::string::npos ||
        log.find("LoadDocument: failed") != std::string::npos) {
        return "refused";
    }
    // the end of a load on the loading thread, and of one on the UI thread
    if (log.find("' into its tab in ") != std::string::npos || log.find("LoadDocumentFinish:") != std::string::npos) {
        return "opened";
    }
    return nullptr;
}

static Row SweepOne(const std::wstring& exe, const std::wstring& doc, const std::wstring& settings,
                    const std::wstring& data) {
    Row row;
    CreateDirectoryW(data.c_str(), nullptr);
    DeleteFileW((data + L"\\tessary-log.txt").c_str());
    DeleteFileW((data + L"\\Tessary-settings.txt").c_str());
    if (!settings.empty()) {
        CopyFileW(settings.c_str(), (data + L"\\Tessary-settings.txt").c_str(), FALSE);
    }
    std::wstring cmd = L"\"" + exe + L"\" -appdata \"" + data + L"\" -log \"" + doc + L"\"";
    STARTUPINFOW si = QuietStartup();
    PROCESS_INFORMATION pi = {};
    DWORD start = GetTickCount();
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        row.outcome = "nostart";
        return row;
    }
    HWND frame = nullptr;
    while (!frame && GetTickCount() - start < kFrameLimitMs &&
           WaitForSingleObject(pi.hProcess, 10) == WAIT_TIMEOUT) {
        frame = FindProcessWindow(pi.dwProcessId, kViewerFrameClass);
    }
    if (frame) {
        Pinger pinger(frame);
        const char* arrived = nullptr;
        bool asked = false;
        while (!arrived && GetTickCount() - start < kArrivalLimitMs &&
               WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
            arrived = Arrival(ReadWholeFile(data + L"\\tessary-log.txt"));
            // a password question (a damaged encrypted PDF): the user cancels it
            if (HWND dialog = FindProcessWindow(pi.dwProcessId, L"#32770")) {
                asked = true;
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        }
        row.arrivalMs = arrived ? (long)(GetTickCount() - start) : -1;
        row.outcome = arrived ? (asked ? "password" : arrived) : "noarrival";
        row.peakMb = PeakPrivateMb(pi.hProcess);
        if (arrived) {
            UseTheDocument(frame);
            // what the last keys started has a moment to show a wait
            Sleep(500);
        }
        row.peakMb = std::max(row.peakMb, PeakPrivateMb(pi.hProcess));
        PostMessageW(frame, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, kCloseLimitMs) != WAIT_OBJECT_0) {
            row.outcome = "hung";
        }
        row.gapMs = pinger.slowest.blamedMs;
        row.wallGapMs = pinger.slowestWallMs;
    } else if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
        row.outcome = "nowindow";
    }
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
    } else {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        if (code != 0) {
            row.outcome = "crashed";
        }
    }
    std::string log = ReadWholeFile(data + L"\\tessary-log.txt");
    // the crash handler notes its report in the log before the process ends
    if (log.find("SaveCrashInfo") != std::string::npos) {
        row.outcome = "crashed";
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return row;
}

// Wine hands the program's output on only at its end: the rows also go to a
// file as each file is done, to follow a long sweep while it runs.
static void AppendRow(const std::wstring& path, const char* text) {
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD n = 0;
        WriteFile(h, text, (DWORD)strlen(text), &n, nullptr);
        CloseHandle(h);
    }
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: hostile_window_sweep TESSARY.EXE LIST DATA_ROOT\n");
        return 2;
    }
    std::string list = ReadWholeFile(argv[2]);
    std::wstring root = argv[3];
    CreateDirectoryW(root.c_str(), nullptr);
    int n = 0;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('\n', at);
        std::string line = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? list.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        size_t tab = line.find('\t');
        std::wstring doc = Widen(line.substr(0, tab));
        std::wstring settings = tab == std::string::npos ? L"" : Widen(line.substr(tab + 1));
        std::wstring data = root + L"\\" + std::to_wstring(n++);
        Row r = SweepOne(argv[1], doc, settings, data);
        char text[1024];
        snprintf(text, sizeof(text), "%s\t%lu\t%lu\t%ld\t%.0f\t%s\n", r.outcome, (unsigned long)r.gapMs,
                 (unsigned long)r.wallGapMs, r.arrivalMs, r.peakMb, line.substr(0, tab).c_str());
        fputs(text, stdout);
        fflush(stdout);
        AppendRow(root + L"\\rows.tsv", text);
    }
    return 0;
}
