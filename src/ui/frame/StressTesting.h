// Whether this process has started a stress test. While it has, loading
// asks for no password and closing asks nothing about unsaved annotations:
// nobody sits in front of the windows to answer.
#pragma once

bool IsStressTesting();
// set by the first stress-test start; tests clear it again
void SetStressTesting(bool on);
