// The update check against a local server: what the answer says, where a
// download may come from, what is verified before it is offered, and what
// the user is shown at each step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../TestFixtures.h"
#include "../base/HelperPrograms.h"
#include "../base/LocalHttpServer.h"
#include "../base/ReportWatch.h"
#include "../base/Sha256Hex.h"
#include "../base/TempFolder.h"
#include "core/GlobalPrefs.h"
#include "core/TessaryVersion.h"
#include "core/Permissions.h"
#include "core/SettingsStructs.h"
#include "app/update/SelfUpdate.h"
#include "app/update/UpdateCheck.h"
#include "base/CryptoUtil.h"
#include "base/FileSignature.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/UITask.h"
#include "base/WinUtil.h"

namespace {

// what the check asked of the window side, in order
class FakeUpdateUi : public UpdateUi {
  public:
    // Each entry is a word for the call, mostly followed by a colon and its details, such as
    // "ask:1.2->9.0". Tests compare whole entries or search by prefix, so changing a format here
    // means changing the expected texts too.
    std::vector<std::string> calls;
    bool answerInstall = false;
    bool allowExit = false;

    // The handle comes back as it is, which lets the tests pass one that belongs to no window.
    HWND LiveWindowOr(HWND hwnd) override {
        return hwnd;
    }
    void ShowProgress(HWND, const char* text) override {
        calls.push_back(std::string("progress:") + text);
    }
    void ShowProgressResult(HWND, const char* text, int ms) override {
        calls.push_back(std::string("result:") + text + ":" + std::to_string(ms));
    }
    void RemoveProgress(HWND) override {
        calls.push_back("remove");
    }
    void ShowSuspiciousUpdate(HWND, const char*, const char* dlURL) override {
        calls.push_back(std::string("suspicious:") + dlURL);
    }
    void ShowCantConnect(HWND, DWORD error) override {
        calls.push_back("cantconnect:" + std::to_string(error));
    }
    bool AskToInstall(HWND, const char* myVer, const char* latestVer) override {
        calls.push_back(std::string("ask:") + myVer + "->" + latestVer);
        return answerInstall;
    }
    // runs while the user is asked to close the program
    std::function<void()> onConfirmExit;
    // The hook runs before the answer is given, so a test can act in the gap between the offer of
    // a download and the start of it.
    bool ConfirmExit(HWND) override {
        calls.push_back("confirmexit");
        if (onConfirmExit) {
            onConfirmExit();
        }
        return allowExit;
    }
    void ExitProgram() override {
        calls.push_back("exit");
    }
    void OpenUrl(const char* url) override {
        calls.push_back(std::string("open:") + url);
    }
    // Leaves no entry, so a save cannot become the last call that a test looks at.
    void SaveSettings() override {
    }
    bool Has(const std::string& prefix) const {
        for (auto& c : calls) {
            if (c.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        return false;
    }
};

const HWND kWindow = (HWND)0x1234;

// the downloads in the temporary folder: the system's temporary names made
// from the first letters of "tessary-installer", with ".exe" added
std::vector<std::wstring> ListDownloads() {
    // GetTempPathW ends the path with a backslash, so the pattern and the found names can be
    // appended directly.
    WCHAR tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::vector<std::wstring> res;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((std::wstring(tmp) + L"tes*.tmp.exe").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        return res;
    }
    do {
        res.push_back(std::wstring(tmp) + fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return res;
}

// the path of the one download in the temporary folder, or empty
std::wstring FindDownload() {
    std::vector<std::wstring> all = ListDownloads();
    // Two or more matches also give an empty path, since it would be unclear which one belongs to
    // the current check.
    return all.size() == 1 ? all[0] : std::wstring();
}

// the downloads left in the temporary folder
int CountDownloads() {
    // Tests compare this with a count taken beforehand, so files left by other runs do not disturb
    // them.
    return (int)ListDownloads().size();
}

void WriteFileBytes(const std::string& path, const std::string& data) {
    HANDLE h = CreateFileW(ToWStrTemp(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, data.data(), (DWORD)data.size(), &n, nullptr);
    CloseHandle(h);
}

// A file that cannot be opened reads as an empty string, the same as an empty file; callers that
// need the difference must check for it.
std::string ReadFileBytes(const std::string& path) {
    HANDLE h = CreateFileW(ToWStrTemp(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    std::string res;
    char buf[4096];
    DWORD n = 0;
    while (h != INVALID_HANDLE_VALUE && ReadFile(h, buf, sizeof(buf), &n, nullptr) && n > 0) {
        res.append(buf, n);
    }
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    return res;
}

} // namespace

TEST(UpdateCheck, ReadsTheAnswer) {
    struct Case {
        const char* text;
        const char* latest; // null: no update information
        const char* dlURL;
    } cases[] = {
        {"[Tessary]\nLatest = 1.3\nPortableExe64 = https://w/t64.exe\nInstaller64 = https://w/i.exe\n", "1.3",
         "https://w/t64.exe"},
        {"Tessary [\n  Latest = 2.0.1\n  PortableExe64 = https://w/x.exe\n]\n", "2.0.1", "https://w/x.exe"},
        {"\xEF\xBB\xBF[Tessary]\nLatest: 1.4\n", "1.4", nullptr},
        // the promotion text is not read, and does not disturb the rest
        {"Tessary [\n Latest = 1.5\n Promo [\n  Text = <b>buy</b>\n ]\n]\n", "1.5", nullptr},
        {"\n[Tessary]\nLatest = 1.3\n", nullptr, nullptr},
        {"[Other]\nLatest = 1.3\n", nullptr, nullptr},
        {"[Tessary]\nLatest = 1..3\n", nullptr, nullptr},
        {"[Tessary]\nLatest = one\n", nullptr, nullptr},
        {"[Tessary]\nPortableExe64 = https://w/t64.exe\n", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The caller owns the result and deletes it. A null result means that the text held no
        // usable update information, while a version without an address is still a result, with a
        // null dlURL.
        UpdateInfo* info = ParseUpdateInfo(c.text);
        if (!c.latest) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->latestVer, c.latest);
        if (c.dlURL) {
            EXPECT_STREQ(info->dlURL, c.dlURL);
        } else {
            EXPECT_EQ(info->dlURL, nullptr);
        }
        delete info;
    }
    // The digest is handed on as it was written; comparing it without regard to case is left to
    // the verification.
    UpdateInfo* info = ParseUpdateInfo("[Tessary]\nLatest = 1.3\nSha256 = ABCD\n");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->sha256, "ABCD");
    delete info;
    EXPECT_EQ(ParseUpdateInfo(nullptr), nullptr);
}

TEST(UpdateCheck, DownloadsComeOnlyFromTheWebsite) {
    const char* site = "https://www.tessary.example";
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://www.tessary.example/dl/Tessary.exe", true},
        {"HTTPS://WWW.Tessary.Example/x", true},
        {"https://www.tessary.example:443/x", true},
        {"https://www.tessary.example", true},
        // a text prefix is not the same host
        {"https://www.tessary.example.evil.test/x", false},
        {"https://www.tessary.examplex/x", false},
        // a user part hides the real host
        {"https://www.tessary.example@evil.test/x", false},
        {"https://www.tessary.example\\@evil.test/x", false},
        {"http://www.tessary.example/x", false},
        {"https://www.tessary.example:8443/x", false},
        {"https://tessary.example/x", false},
        {"www.tessary.example/x", false},
        {"https:///x", false},
        {"https://www.tessary.example:/x", false},
        {"https://www.tessary.example:99999999999/x", false},
    };
    // Scheme, host and port must all agree with the site. An explicit 443 equals the https default
    // and letter case in scheme and host does not matter, but 8443, an empty port or one too large
    // for a port number is refused.
    for (const Case& c : cases) {
        EXPECT_EQ(IsFromWebsite(c.url, site), c.ok) << c.url;
    }
    EXPECT_FALSE(IsFromWebsite(nullptr, site));
}

TEST(UpdateCheck, AutomaticCheckIsDueAfterADay) {
    // FILETIME counts 100 ns ticks
    auto at = [](u64 secs) {
        // The large offset keeps at(0) away from the all-zero FILETIME, which stands for "never
        // checked". The sum times ten million still fits in 64 bits, and is then split into its
        // low and high halves.
        u64 v = (secs + 13000000000ULL) * 10000000ULL;
        return FILETIME{(DWORD)v, (DWORD)(v >> 32)};
    };
    FILETIME never{};
    struct Case {
        bool enabled;
        FILETIME last;
        FILETIME now;
        bool due;
    } cases[] = {
        {true, never, at(1000000), false},
        {true, at(0), at(86400), false},
        {true, at(0), at(86401), true},
        {false, at(0), at(900000), false},
        // a clock set back is not a reason to check
        {true, at(90000), at(0), false},
    };
    // More than a full day must have passed: 86400 seconds are not enough, 86401 are. With the
    // last check at 90000 and the clock at 0, a plain unsigned difference would wrap to a huge
    // value and look due.
    for (const Case& c : cases) {
        EXPECT_EQ(IsAutoUpdateCheckDue(c.enabled, c.last, c.now), c.due);
    }
}

TEST(UpdateCheck, RequestAddress) {
    // The addresses are shared state that the builder reads, so they are set before the first
    // request address is built.
    SetUpdateAddresses("https://u.tessary.example/check", "https://u.tessary.example", "https://u.tessary.example/d");
    char* manual = BuildUpdateCheckURL(false);
    char* automatic = BuildUpdateCheckURL(true);
    std::string m = manual, a = automatic;
    str::Free(manual);
    str::Free(automatic);
    std::string start = std::string("https://u.tessary.example/check?v=") + kTessaryVersion + "&os=";
    EXPECT_EQ(m.rfind(start, 0), 0u) << m;
    EXPECT_NE(m.find("&64bit=yes&arm=no&lang="), std::string::npos) << m;
    EXPECT_NE(m.find("&simd="), std::string::npos) << m;
    // "&withPromo&force" has 16 characters and "&withPromo" has 10. Comparing the very end shows
    // that a manual check asks with force and an automatic one does not.
    EXPECT_EQ(m.substr(m.size() - 16), "&withPromo&force") << m;
    EXPECT_EQ(a.substr(a.size() - 10), "&withPromo") << a;
    // values from the system are escaped: no blank or quote reaches the address
    EXPECT_EQ(m.find_first_of(" \"#"), std::string::npos) << m;
}

TEST(UpdateCheck, VerifiesTheDownload) {
    TempFolder tmp;
    std::string path = tmp.Utf8(L"dl.exe");
    WriteFileBytes(path, "new program");
    std::string hex = Sha256Hex("new program");
    std::string upper = hex;
    for (char& ch : upper) {
        ch = (char)toupper(ch);
    }
    EXPECT_TRUE(VerifyUpdateFile(path.c_str(), hex.c_str(), nullptr));
    EXPECT_TRUE(VerifyUpdateFile(path.c_str(), upper.c_str(), nullptr));
    // A wrong digest, one cut to 40 of its 64 digits and a missing file must all be refused; a cut
    // digest must not pass as a matching prefix.
    EXPECT_FALSE(VerifyUpdateFile(path.c_str(), Sha256Hex("old program").c_str(), nullptr));
    EXPECT_FALSE(VerifyUpdateFile(path.c_str(), hex.substr(0, 40).c_str(), nullptr));
    EXPECT_FALSE(VerifyUpdateFile(tmp.Utf8(L"none.exe").c_str(), hex.c_str(), nullptr));

    // without a digest the signer must be this program's
    std::string signedExe = FixturePath("signed/signed.exe");
    std::string tampered = FixturePath("signed/tampered.exe");
    std::string unsignedExe = FixturePath("signed/unsigned.exe");
    // The refusals are checked ahead of the skip because they hold whether or not the test
    // certificate is trusted. Only the acceptance at the end needs that trust.
    EXPECT_FALSE(VerifyUpdateFile(path.c_str(), nullptr, signedExe.c_str()));
    EXPECT_FALSE(VerifyUpdateFile(tampered.c_str(), nullptr, signedExe.c_str()));
    // Two unsigned files have no signer in common, so even a file compared with itself is refused.
    EXPECT_FALSE(VerifyUpdateFile(unsignedExe.c_str(), nullptr, unsignedExe.c_str()));
    if (!IsSignedFile(signedExe.c_str())) {
        GTEST_SKIP() << "the fixtures' test certificate is not trusted here, so no signature verifies";
    }
    EXPECT_TRUE(VerifyUpdateFile(signedExe.c_str(), nullptr, signedExe.c_str()));
}

TEST(UpdateCheck, ReplacesAFileInUseOnceItIsFree) {
    TempFolder tmp;
    std::string src = tmp.Utf8(L"new.exe"), dst = tmp.Utf8(L"old.exe");
    WriteFileBytes(src, "new");
    WriteFileBytes(dst, "old");
    // held open without delete sharing, as a running program holds its file
    HANDLE h = CreateFileW(ToWStrTemp(dst.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // While the file is held the attempts run out, the old content stays whole and no temporary
    // copy is left beside it. The handle shares reading, which is why the content can be looked at
    // before it is closed.
    EXPECT_FALSE(ReplaceFileWithRetries(src.c_str(), dst.c_str(), 2, 10));
    EXPECT_EQ(ReadFileBytes(dst), "old");
    EXPECT_EQ(GetFileAttributesW(ToWStrTemp((dst + ".tessary-update-tmp").c_str())), INVALID_FILE_ATTRIBUTES);
    CloseHandle(h);
    EXPECT_TRUE(ReplaceFileWithRetries(src.c_str(), dst.c_str(), 2, 10));
    EXPECT_EQ(ReadFileBytes(dst), "new");
    EXPECT_FALSE(UpdateSelfTo(tmp.Utf8(L"missing.exe").c_str(), 0));
}

// The whole check against a local server standing in for the website.
struct UpdateServer : ::testing::Test {
    LocalHttpServer server;
    FakeUpdateUi ui;
    std::string site;
    void SetUp() override {
        // Port 0 means that the server did not start. A fatal failure in SetUp also keeps the test
        // body from running.
        ASSERT_NE(server.port, 0);
        // A static initialiser runs once per process, so the first test of this fixture sets up
        // the UI tasks and the later ones reuse them. The thread that runs the tests is remembered
        // as the main thread.
        static bool uiTasksReady = [] {
            RememberMainThreadId();
            uitask::Initialize();
            return true;
        }();
        (void)uiTasksReady;
        // Policies are global, so they are cleared and set up again for each test, and cleared
        // once more in TearDown.
        ResetPoliciesForTests();
        InitializePolicies(false);
        site = server.Url("");
        SetUpdateAddresses(server.Url("/check").c_str(), site.c_str(), server.Url("/download-page").c_str());
        // The update code keeps a pointer to this member, which dies with the fixture, so TearDown
        // has to take it back.
        SetUpdateUi(&ui);
    }
    void TearDown() override {
        SetUpdateUi(nullptr);
        ResetPoliciesForTests();
    }
    // runs a manual check and the UI tasks it posts until it is over
    void RunCheck(bool automatic = false) {
        CheckForUpdate(kWindow, automatic);
        DWORD start = GetTickCount();
        // The check hands its steps to this thread as messages, so waiting without dispatching
        // them would never see it finish. The limit of 30 seconds turns a stuck check into a
        // failure instead of a hang.
        while (gUpdateCheckInProgress && GetTickCount() - start < 30000) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&msg);
            }
            Sleep(5);
        }
        // Tasks still queued when the flag drops are run here, so the recorded calls are complete
        // when the caller reads them.
        uitask::DrainQueue();
        EXPECT_FALSE(gUpdateCheckInProgress);
    }
    int DownloadRequests() {
        int n = 0;
        // The server remembers every request since the test began, so the number grows over
        // several checks in one test.
        for (auto& r : server.Seen()) {
            n += r.path == "/dl.exe" ? 1 : 0;
        }
        return n;
    }
};

TEST_F(UpdateServer, FailedAnswersSayWhy) {
    struct Case {
        int status;
        const char* body;
        const char* shown;
    } cases[] = {
        {404, "gone", "cantconnect:12005"},
        {200, "", "cantconnect:12030"},
        {200, "<html>maintenance</html>", "cantconnect:12027"},
        {200, "[Tessary]\nLatest = 1.2\n", "result:You have the latest version.:5000"},
        {200, "[Tessary]\nLatest = 0.9\n", "result:You have the latest version.:5000"},
    };
    // Each kind of bad answer has its own error number, so a missing page, an empty body and a
    // page that is no update information can be told apart. The running version is 1.2, so both an
    // equal and an older one count as up to date.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ui.calls.clear();
        server.SetAnswer("/check", c.status, c.body);
        RunCheck();
        // With two calls or more, the first and the last are different entries: the progress text
        // and the outcome.
        ASSERT_GE(ui.calls.size(), 2u);
        EXPECT_EQ(ui.calls.front(), "progress:Checking for update...");
        EXPECT_EQ(ui.calls.back(), c.shown);
    }
    EXPECT_EQ(DownloadRequests(), 0);
}

TEST_F(UpdateServer, DownloadFromElsewhereIsNotFetched) {
    // Version 9.0 is newer than the running one, so nothing but the address, whose host differs
    // from the server's, can stop this download.
    server.SetAnswer("/check", 200, "[Tessary]\nLatest = 9.0\nPortableExe64 = http://127.0.0.2:1/dl.exe\n");
    ReportWatch reports;
    RunCheck();
    EXPECT_EQ(ui.calls.back(), "suspicious:http://127.0.0.2:1/dl.exe");
    EXPECT_EQ(reports.Count(), 1) << reports.Last();
    EXPECT_FALSE(ui.Has("ask:"));
}

TEST_F(UpdateServer, VerifiedDownloadIsOfferedAndRemovedWhenDeclined) {
    const std::string program = "MZ a newer program";
    server.SetAnswer("/dl.exe", 200, program);
    // The digest is made from the same bytes the server hands out, so the verification passes and
    // the offer leads to the install path.
    std::string answer = "[Tessary]\nLatest = 9.0\nPortableExe64 = " + server.Url("/dl.exe") +
                         "\nSha256 = " + Sha256Hex(program) + "\n";
    server.SetAnswer("/check", 200, answer);
    int before = CountDownloads();

    ui.answerInstall = false;
    RunCheck();
    EXPECT_EQ(DownloadRequests(), 1);
    EXPECT_TRUE(ui.Has("ask:1.2->9.0"));
    EXPECT_FALSE(ui.Has("open:"));
    EXPECT_EQ(CountDownloads(), before);

    // accepted, but the user keeps the program open (unsaved work): nothing
    // is started and the download is gone
    ui.calls.clear();
    ui.answerInstall = true;
    ui.allowExit = false;
    RunCheck();
    // The total is 2 because the second check fetches the program again: the first copy was
    // removed when the user declined.
    EXPECT_EQ(DownloadRequests(), 2);
    EXPECT_TRUE(ui.Has("confirmexit"));
    EXPECT_FALSE(ui.Has("exit"));
    EXPECT_EQ(CountDownloads(), before);
}

TEST_F(UpdateServer, UnverifiedDownloadOnlyOffersTheDownloadPage) {
    server.SetAnswer("/dl.exe", 200, "MZ something else");
    // The digest belongs to other bytes than those served, so the verification must fail. The user
    // is still told of the new version, but saying yes leads to the download page instead of to
    // closing the program.
    std::string answer = "[Tessary]\nLatest = 9.0\nPortableExe64 = " + server.Url("/dl.exe") +
                         "\nSha256 = " + Sha256Hex("MZ the real program") + "\n";
    server.SetAnswer("/check", 200, answer);
    int before = CountDownloads();
    ui.answerInstall = true;
    RunCheck();
    EXPECT_EQ(DownloadRequests(), 1);
    EXPECT_TRUE(ui.Has("ask:1.2->9.0"));
    EXPECT_FALSE(ui.Has("confirmexit"));
    EXPECT_EQ(ui.calls.back(), "open:" + server.Url("/download-page"));
    EXPECT_EQ(CountDownloads(), before);
}

TEST_F(UpdateServer, AutomaticCheckNeedsAnEarlierCheckADayAgo) {
    server.SetAnswer("/check", 200, "[Tessary]\nLatest = 1.2\n");
    // The global preferences are swapped for freshly parsed ones that this test may change. At the
    // end these are deleted and the saved pointer goes back, so other tests see their own
    // settings.
    GlobalPrefs* saved = gGlobalPrefs;
    gGlobalPrefs = ParseGlobalPrefs(nullptr);
    gGlobalPrefs->CheckForUpdates = true;
    // never checked by hand: no automatic check
    CheckForUpdate(kWindow, true);
    EXPECT_FALSE(gUpdateCheckInProgress);
    EXPECT_TRUE(server.Seen().empty());

    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The two halves are joined into one 64-bit count of 100 ns ticks before subtracting, since
    // borrowing across halves would go wrong otherwise. Two days are 2 * 86400 * 10000000 ticks,
    // well past the limit of one day.
    u64 twoDaysAgo = (((u64)now.dwHighDateTime << 32) | now.dwLowDateTime) - 2 * 86400 * 10000000ULL;
    gGlobalPrefs->TimeOfLastUpdateCheck = {(DWORD)twoDaysAgo, (DWORD)(twoDaysAgo >> 32)};
    RunCheck(true);
    ASSERT_EQ(server.Seen().size(), 1u);
    EXPECT_EQ(server.Seen()[0].path.find("&force"), std::string::npos);
    // an automatic check that finds nothing new says nothing
    EXPECT_TRUE(ui.calls.empty());
    // and the next one waits another day
    CheckForUpdate(kWindow, true);
    EXPECT_FALSE(gUpdateCheckInProgress);
    // The settings were not touched in between, so the finished check itself must have stored its
    // time, which keeps the second call from sending a request.
    EXPECT_EQ(server.Seen().size(), 1u);

    DeleteGlobalPrefs(gGlobalPrefs);
    gGlobalPrefs = saved;
}

TEST_F(UpdateServer, ADownloadChangedAfterItsCheckIsNeverStarted) {
    // A real program is served, because the unchanged round has to show that the download is
    // actually started.
    std::string program = ReadFileBytes(ToUtf8Temp(HelperProgramPath(L"args_echo.exe").c_str()));
    ASSERT_FALSE(program.empty());
    server.SetAnswer("/dl.exe", 200, program);
    server.SetAnswer("/check", 200,
                     "[Tessary]\nLatest = 9.0\nPortableExe64 = " + server.Url("/dl.exe") + "\nSha256 = " +
                         Sha256Hex(program) + "\n");
    const WCHAR* kEchoOut = L"-sleep-ms";
    // A file left by an earlier run would look like proof that the program had started.
    DeleteFileW(kEchoOut);
    // The changed round expects no start. The unchanged round takes the same path and expects one,
    // which shows that the change made the difference.
    for (bool tampered : {true, false}) {
        SCOPED_TRACE(tampered ? "changed" : "as checked");
        ui.calls.clear();
        ui.answerInstall = true;
        ui.allowExit = true;
        std::wstring download;
        // another process of the user's rewrites the checked file in the
        // temporary folder (still a program that would run)
        ui.onConfirmExit = [&] {
            // By now the download has been checked and still lies in the temporary folder, so its
            // path can be found. It is stored outside the hook for the checks after the run.
            download = FindDownload();
            if (tampered) {
                // Bytes added at the end change the digest but leave the program able to run, so a
                // refusal must come from a second verification and not from a failed start.
                WriteFileBytes(ToUtf8Temp(download.c_str()), program + "planted");
            }
        };
        RunCheck();
        ASSERT_FALSE(download.empty());
        EXPECT_TRUE(ui.Has("confirmexit"));
        EXPECT_EQ(ui.Has("exit"), !tampered);
        if (tampered) {
            EXPECT_EQ(GetFileAttributesW(download.c_str()), INVALID_FILE_ATTRIBUTES);
        }
        // the started program writes its arguments to the file its first
        // one names, here in the current folder, and ends at once; its file
        // is then removed
        DWORD start = GetTickCount();
        // The started program runs on its own, so its output file may appear some time after the
        // check is over.
        while (!tampered && GetFileAttributesW(kEchoOut) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 20000) {
            Sleep(50);
        }
        EXPECT_EQ(GetFileAttributesW(kEchoOut) != INVALID_FILE_ATTRIBUTES, !tampered);
        // Windows does not delete a program's file while it runs, so the removal is tried again
        // until it works or 20 seconds have passed since the wait began.
        while (GetFileAttributesW(download.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(download.c_str()) &&
               GetTickCount() - start < 20000) {
            Sleep(50);
        }
        while (GetFileAttributesW(kEchoOut) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(kEchoOut) &&
               GetTickCount() - start < 20000) {
            Sleep(50);
        }
    }
    // The hook refers to variables of the loop body that no longer exist here, so it must not stay
    // callable.
    ui.onConfirmExit = nullptr;
}
