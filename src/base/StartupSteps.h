// The way from process start to the first painted page, for the log: each
// step is noted with the milliseconds since the process was created, and
// all are logged together once the first page is painted ("startup: <step>
// at <ms> ms"), so that a "-log" run shows where start-up goes without the
// log's own writes in the way. UI thread.
#pragma once

// notes a step (a string literal: kept, not copied); nothing after
// EndStartupSteps or once the table is full
void NoteStartupStep(const char* step);
// the first page is up: notes it as the last step and logs them all
void EndStartupSteps();
