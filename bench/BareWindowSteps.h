// The moments of a bare window program's start-up steps, in ms since its
// process was created, written as "PROGRAM: STEP at MS ms" lines once its
// window is painted (frame-floor.sh reads them beside Tessary's "-log").
#pragma once
#include <windows.h>

#include <stdio.h>

// ms since this process was created
inline double MsSinceProcessStart() {
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimePreciseAsFileTime(&now);
    ULARGE_INTEGER a, b;
    a.LowPart = created.dwLowDateTime;
    a.HighPart = created.dwHighDateTime;
    b.LowPart = now.dwLowDateTime;
    b.HighPart = now.dwHighDateTime;
    return (double)(b.QuadPart - a.QuadPart) / 10000.0;
}

struct Steps {
    static constexpr int kMax = 24;
    const char* names[kMax];
    double ms[kMax];
    int n = 0;
    void Note(const char* name) {
        if (n < kMax) {
            names[n] = name;
            ms[n++] = MsSinceProcessStart();
        }
    }
    void Write(const char* path, const char* program) {
        FILE* f = fopen(path, "w");
        if (!f) {
            return;
        }
        for (int i = 0; i < n; i++) {
            fprintf(f, "%s: %s at %.1f ms\n", program, names[i], ms[i]);
        }
        fclose(f);
    }
};
