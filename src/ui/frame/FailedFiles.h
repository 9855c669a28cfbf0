// The documents that failed to load in this run. UI thread.
#pragma once

// the document at path failed to load in this run
bool IsFailedFile(const char* path);
