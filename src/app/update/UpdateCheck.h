// Asking the product's update endpoint for the latest version, downloading a
// newer executable and handing over to it. The network work runs on worker
// threads; every result comes back to the UI thread as a UI task, and the
// windows are reached only through the UpdateUi the frame side registers.
#pragma once

#include "base/BaseUtil.h"
#include "core/TessaryVersion.h"

// the version this build reports and compares against
constexpr const char* kUpdateMyVersion = kTessaryVersion;

// the most bytes of answer text kept in the log when it cannot be read
constexpr size_t kMaxLoggedUpdateAnswer = 4096;

// What a check found: the latest version and where to get it. Owns its
// strings.
struct UpdateInfo {
    HWND hwnd = nullptr;
    char* latestVer = nullptr;
    char* installer64 = nullptr;
    char* portableExe64 = nullptr;
    char* installer32 = nullptr;
    char* portableExe32 = nullptr;
    char* installerArm64 = nullptr;
    char* portableExeArm64 = nullptr;
    // hexadecimal SHA-256 of the download, when the answer gives one
    char* sha256 = nullptr;
    // the address this build downloads (the 64-bit portable executable)
    char* dlURL = nullptr;
    // the downloaded and verified file, once there is one
    char* installerPath = nullptr;

    UpdateInfo() = default;
    ~UpdateInfo();
    UpdateInfo(const UpdateInfo&) = delete;
    UpdateInfo& operator=(const UpdateInfo&) = delete;
};

// The window side of the update check, implemented by the frame and by
// tests. Called on the UI thread only.
class UpdateUi {
  public:
    virtual ~UpdateUi() = default;
    // hwnd when it is still a live frame, else the first frame, else null
    virtual HWND LiveWindowOr(HWND hwnd) = 0;
    // the progress notification of the check ("Checking for update...",
    // "Downloading update: ..."); shown or updated
    virtual void ShowProgress(HWND hwnd, const char* text) = 0;
    // the progress notification turned into a message that goes after ms
    virtual void ShowProgressResult(HWND hwnd, const char* text, int ms) = 0;
    virtual void RemoveProgress(HWND hwnd) = 0;
    // the task dialog about a download address outside the website
    virtual void ShowSuspiciousUpdate(HWND hwnd, const char* website, const char* dlURL) = 0;
    virtual void ShowCantConnect(HWND hwnd, DWORD error) = 0;
    // the offer; true when the user chose "Install and relaunch"
    virtual bool AskToInstall(HWND hwnd, const char* myVer, const char* latestVer) = 0;
    // Asks every window about unsaved work, as closing the program does.
    // False when the user cancelled: nothing is closed then.
    virtual bool ConfirmExit(HWND hwnd) = 0;
    // closes every window and leaves the message loop
    virtual void ExitProgram() = 0;
    virtual void OpenUrl(const char* url) = 0;
    virtual void SaveSettings() = 0;
};

void SetUpdateUi(UpdateUi* ui);

// The update endpoint, the website every download must come from and the
// download page. The defaults are the product's; tests point them at a
// local server.
void SetUpdateAddresses(const char* checkURL, const char* website, const char* downloadPage);

// true while a check or its download runs
extern bool gUpdateCheckInProgress;

// Starts a check for window hwnd (UI thread). An automatic check runs only
// when the settings allow and the last check is more than a day old.
void CheckForUpdate(HWND hwnd, bool automatic);

// the endpoint's address with this build's version, system and language
char* BuildUpdateCheckURL(bool automatic);

// Whether an automatic check is due at now: checks are on, one manual check
// has happened (lastCheck not zero) and it is more than a day ago.
bool IsAutoUpdateCheckDue(bool checkForUpdates, const FILETIME& lastCheck, const FILETIME& now);

// Reads the answer: a "[Tessary]" section (the text must start with it) or
// a "Tessary" block (the text must start with "Tessary"). Null when the text
// has neither or "Latest" is not a dotted version. "Promo" is not read: this
// build shows no text from the server.
UpdateInfo* ParseUpdateInfo(const char* text);

// url has the scheme, host and port of website exactly, and no user part
bool IsFromWebsite(const char* url, const char* website);

// The downloaded file may be offered: its SHA-256 equals expectedSha256
// (hexadecimal, any case) when given, else it carries a valid signature by
// the same signer as referenceExe (this program).
bool VerifyUpdateFile(const char* path, const char* expectedSha256, const char* referenceExe);

// The arguments the downloaded program gets to replace ownExe.
// Owned by the caller.
void BuildUpdateSelfArgs(const char* ownExe, class StrVec& args);
