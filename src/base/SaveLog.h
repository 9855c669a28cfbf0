// Saving the in-memory log of the current run into a file, so that the user
// can hand its diagnostic lines over.
#pragma once

// false when nothing has been logged yet (or logging was torn down); creates
// missing folders of path; replaces an existing file
bool WriteCurrentLogToFile(const char* path);
