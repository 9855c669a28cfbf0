// A shell launcher that launches nothing: it records every request, answers
// the question about other machines as told, and is installed for the life
// of the object.
#pragma once

#include <string>
#include <vector>

#include "ui/commands/ShellLauncher.h"

class RecordingLauncher : public ShellLauncher {
  public:
    std::vector<std::string> calls;
    bool allowRemote = false;

    RecordingLauncher() {
        prev = SetShellLauncher(this);
    }
    ~RecordingLauncher() override {
        SetShellLauncher(prev);
    }
    bool OpenUrl(const char* url) override {
        calls.push_back(std::string("url ") + url);
        return true;
    }
    bool OpenFile(const char* path) override {
        calls.push_back(std::string("file ") + path);
        return true;
    }
    void ShowInFolder(const char* path) override {
        calls.push_back(std::string("folder ") + path);
    }
    bool RunCommandLine(const char* cmdLine) override {
        calls.push_back(std::string("run ") + cmdLine);
        return true;
    }
    bool ConfirmRemotePath(HWND, const char* path) override {
        calls.push_back(std::string("ask ") + path);
        return allowRemote;
    }

  private:
    ShellLauncher* prev = nullptr;
};
