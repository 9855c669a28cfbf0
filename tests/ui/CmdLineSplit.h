// A command line split back into arguments the way a started program
// splits it (CommandLineToArgvW).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "base/StrConv.h"

inline std::vector<std::string> SplitArgs(const char* cmdLine) {
    int n = 0;
    WCHAR** argv = CommandLineToArgvW(ToWStrTemp(cmdLine), &n);
    std::vector<std::string> res;
    for (int i = 0; i < n; i++) {
        res.push_back(ToUtf8Temp(argv[i]));
    }
    LocalFree(argv);
    return res;
}
