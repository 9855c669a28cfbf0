// The program's version, the one place it is written: the start-up log, the
// update check's address, the crash report, the installer's title and
// uninstall entry, the About box, the file's version resource and the
// separate setup program all take it from here. Resource scripts include
// this file too, so it holds only what their preprocessor reads besides
// the constant for C++.
#pragma once

#define TESSARY_VERSION_MAJOR 1
#define TESSARY_VERSION_MINOR 2
// the two numbers above as text
#define TESSARY_VERSION "1.2"

#ifndef RC_INVOKED
constexpr const char* kTessaryVersion = TESSARY_VERSION;
#endif
