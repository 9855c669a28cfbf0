// Plays the shell's side of a pipe in process: creates the pipe, runs a
// server mode on a thread of its own and hands the connected pipe to the test.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/BaseUtil.h"

class PipeHarness {
  public:
    // starts server(pipeName) on a thread and waits for it to connect
    explicit PipeHarness(std::function<int(const char*)> server);
    // closes our end, which ends any session, and waits for the server
    ~PipeHarness();
    bool Connected() const;

    void PutU32(u32 v);
    void PutFloat(float v);
    void PutBytes(const std::string& d);
    // sends what was put so far
    bool Send();
    bool GetU32(u32* v);
    bool GetFloat(float* v);
    bool GetBytes(size_t n, std::string* out);
    // true once the server has closed its end (nothing more to read)
    bool AtEnd();

    HANDLE pipe = INVALID_HANDLE_VALUE;

  private:
    std::string pending;
    std::thread server;
    bool connected = false;
};

// a document of landscape A4 pages (842 x 595), each with its lines of text
std::string MakeLandscapePdf(const std::vector<std::vector<std::string>>& pages);
