// The program's version: the start-up log, the update check's address, the
// crash report, the installer's title and uninstall entry all name this one.
// (The About box, the file's version resource and the setup program carry
// the same text.)
#pragma once

constexpr const char* kTessaryVersion = "1.2";
