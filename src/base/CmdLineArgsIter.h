// Splitting a command line into arguments, quoting an argument for a new
// command line, and stepping through the arguments at start-up.
#pragma once

#include "base/StrVec.h"

// Splits with CommandLineToArgvW and appends the non-empty arguments, as
// UTF-8, to args.
void ParseCmdLine(const WCHAR* cmdLine, StrVec& args);
void ParseCmdLineUtf8(const char* cmdLine, StrVec& args);

// The argument as CommandLineToArgvW will split it back: arg itself when it
// needs no quotes (or is already quoted), else a new C-heap text in quotes
// with inner quotes and the backslashes before them escaped. Free the result
// only when it differs from arg. Null for null.
const char* QuoteCmdLineArg(const char* arg);

// starts with '-' or '/'
bool IsArgName(const char* arg);

class CmdLineArgsIter {
  public:
    StrVec args;
    // the next argument to hand out; 0 is the program
    int curr = 1;
    int nArgs = 0;
    // the last argument NextArg handed out
    const char* currArg = nullptr;

    explicit CmdLineArgsIter(const WCHAR* cmdLine);

    // null at the end
    const char* NextArg();
    // the next argument taken as a parameter of the current one
    const char* EatParam();
    void RewindParam();
    // the n-th argument from the current index, when it and those before it
    // exist and none is an argument name
    const char* AdditionalParam(int n) const;
    // null outside 0..nArgs-1
    const char* At(int i) const;
    // the arguments after the program, joined with blanks; null when none
    char* ParamsTemp() const;
};
