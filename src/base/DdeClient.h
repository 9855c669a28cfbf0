// The client side of DDE: sends one execute command to a server of another
// program (or of a running instance of this one) and waits for its answer.
#pragma once

#include "base/BaseUtil.h"

#include <ddeml.h>

// how long DDEExecute waits for the server to take the command
constexpr DWORD kDdeExecuteTimeoutMs = 10000;

// true when the server (service name) answered the topic's connection and
// accepted the command
bool DDEExecute(const WCHAR* server, const WCHAR* topic, const WCHAR* command);
// the client answers no transactions of its own
HDDEDATA CALLBACK DdeClientCallback(UINT uType, UINT uFmt, HCONV hconv, HSZ hsz1, HSZ hsz2, HDDEDATA hdata,
                                    ULONG_PTR dwData1, ULONG_PTR dwData2);
