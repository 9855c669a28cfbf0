// Debug symbols for the call stacks of crash reports: whether they are at
// hand, their download into the symbols folder (this build has no symbol
// server, so a download always fails and says so), and the debug command
// that asks for them from a frame window.
#pragma once

// the symbol file named like the program, in the symbols folder
constexpr const char* kSymbolsFileName = "Tessary.pdb";

// true when kSymbolsFileName is in symDir, or a .pdb named like the
// executable lies beside it
bool AreSymbolsDownloaded(const char* symDir);
// fetches and unpacks the symbols archive into the crash handler's symbols
// folder; false, logged, when that cannot be done
bool DownloadAndUnzipSymbols();
// sets dbghelp up with the symbols folder as its search path; true when it
// then names the program's own functions
bool InitializeDbgHelp(bool force);
// CmdDebugDownloadSymbols: the frames answer it from now on. UI thread.
void InstallDownloadSymbolsCommand();
