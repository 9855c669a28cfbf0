/* Watches a viewer the way a user does: from outside, on the X screen.
 * Starts the viewer's command, reads the screen back every ~30 ms, types
 * keys through XTEST, and reports when what the screen shows stops changing.
 * It knows nothing of the viewer, so it times ours and a peer alike.
 *
 *   shown        process start -> the first change of the watched part (the
 *                viewer's window on the screen)
 *   start        process start -> the screen settled (the first page painted)
 *   private_mb   the process's private memory once the first page is up
 *   pagedown     Page Down -> the screen settled
 *   end          End -> the screen settled (the last page sharp)
 *   burst        Home, then 50 x Page Down 50 ms apart: last key -> settled
 *
 * "Settled" is the moment of the last change before the screen held still
 * for QUIET ms; a step whose screen never changed is reported as -1.
 * Results go to stdout as "name value" lines, one per step.
 *
 * Usage: screen_watch [-v] [-pages] [-quiet MS] [-timeout MS] [-poll MS] [-region X,Y,W,H]
 *                     [-keys NEXT,END,HOME] [-frames DIR] [-trace FILE] -- COMMAND [ARGS...]
 * -poll MS reads the screen back every MS ms instead of 30.
 * -region watches only that rectangle (where the viewers being compared all
 * show their page, so that a side pane filling in later does not count);
 * -keys names the X keysyms of the viewer's page down, last page and first
 * page (default Next,End,Home; a capital letter is typed with Shift).
 * -frames DIR writes the watched part, at each change, to DIR/STEP-MS.ppm
 * (STEP: start, pagedown, end, burst): what the viewer showed on the way.
 * -trace FILE sends the viewer's stderr (Wine's trace channels) to FILE
 * instead of nowhere, and prints the start on the clock of Wine's
 * "+timestamp" (CLOCK_MONOTONIC_RAW, ms) as "trace_t0 MS", so that the
 * trace's lines can be put on the same clock as the screen's changes.
 * The command must exec the Windows program in its own process (wine does),
 * so that the pid started here is the viewer's and /proc shows its memory.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* from libXtst; its header is not needed for this one call */
extern int XTestFakeKeyEvent(Display *dpy, unsigned int keycode, Bool is_press, unsigned long delay);
extern int XTestFakeButtonEvent(Display *dpy, unsigned int button, Bool is_press, unsigned long delay);
extern int XTestFakeMotionEvent(Display *dpy, int screen, int x, int y, unsigned long delay);

/* how often the screen is read back; -poll changes it (a finer poll shows
   where between two of the benchmark's polls a change lands, and takes
   more of the CPU the viewers share) */
static int gPollMs = 30;
static Display *gDpy;
/* the part of the screen watched: all of it unless -region says less */
static int gX, gY, gWidth, gHeight;
/* -v: every change of the screen to stderr, with its time */
static int gVerbose;
/* -frames: where each changed screen of the start goes, or NULL */
static const char *gFramesDir;
/* the last image read back, kept while frames are written */
static XImage *gLastImage;
/* when the start's wait saw the watched part change first, or -1 */
static double gFirstChangeMs = -1;

static double NowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* the clock of Wine's "+timestamp" trace prefix (NtGetTickCount) */
static double RawNowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC_RAW, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static void SleepMs(double ms) {
    if (ms <= 0) {
        return;
    }
    struct timespec t = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
    nanosleep(&t, NULL);
}

/* FNV-1a over the whole screen's pixels */
static uint64_t ScreenHash(void) {
    XImage *img = XGetImage(gDpy, DefaultRootWindow(gDpy), gX, gY, gWidth, gHeight, AllPlanes, ZPixmap);
    if (!img) {
        return 0;
    }
    uint64_t h = 1469598103934665603ULL;
    size_t n = (size_t)img->bytes_per_line * img->height / 8;
    const uint64_t *p = (const uint64_t *)img->data;
    for (size_t i = 0; i < n; i++) {
        h = (h ^ p[i]) * 1099511628211ULL;
    }
    if (gLastImage) {
        XDestroyImage(gLastImage);
    }
    gLastImage = img;
    return h;
}

/* the step being watched, which names the frames written */
static const char *gStepName = "start";

/* the last image read back as DIR/STEP-MS.ppm (24-bit screens) */
static void WriteFrame(double ms) {
    if (!gFramesDir || !gLastImage) {
        return;
    }
    char path[512];
    snprintf(path, sizeof(path), "%s/%s-%05.0f.ppm", gFramesDir, gStepName, ms);
    FILE *f = fopen(path, "wb");
    if (!f) {
        return;
    }
    fprintf(f, "P6\n%d %d\n255\n", gLastImage->width, gLastImage->height);
    for (int y = 0; y < gLastImage->height; y++) {
        for (int x = 0; x < gLastImage->width; x++) {
            unsigned long px = XGetPixel(gLastImage, x, y);
            unsigned char rgb[3] = {(unsigned char)(px >> 16), (unsigned char)(px >> 8), (unsigned char)px};
            fwrite(rgb, 1, 3, f);
        }
    }
    fclose(f);
}

/* Polls until the screen held still for `quietMs` after changing at least
 * once from `before`; returns the time of its last change relative to `t0`,
 * or -1 when nothing changed within `timeoutMs`. */
static double WaitSettled(uint64_t before, double t0, double quietMs, double timeoutMs, int keepFrames) {
    uint64_t last = before;
    double lastChange = -1;
    for (;;) {
        double now = NowMs();
        uint64_t h = ScreenHash();
        if (h != last) {
            last = h;
            lastChange = now;
            if (gVerbose) {
                /* with the raw clock of a trace's time stamps, as its last field */
                fprintf(stderr, "  change at %.1f ms raw %.1f\n", now - t0, RawNowMs());
            }
            WriteFrame(now - t0);
            if (keepFrames) {
                if (gFirstChangeMs < 0) {
                    gFirstChangeMs = now - t0;
                }
            }
        }
        if (lastChange >= 0 && now - lastChange >= quietMs) {
            return lastChange - t0;
        }
        if (now - t0 > timeoutMs) {
            return lastChange >= 0 ? -2 : -1;
        }
        SleepMs(gPollMs - (NowMs() - now));
    }
}

/* a key press and release; capital letters with Shift held */
static void Key(KeySym sym) {
    KeyCode code = XKeysymToKeycode(gDpy, sym);
    KeyCode shift = XKeysymToKeycode(gDpy, XK_Shift_L);
    int shifted = sym >= XK_A && sym <= XK_Z;
    if (shifted) {
        XTestFakeKeyEvent(gDpy, shift, True, 0);
    }
    XTestFakeKeyEvent(gDpy, code, True, 0);
    XTestFakeKeyEvent(gDpy, code, False, 0);
    if (shifted) {
        XTestFakeKeyEvent(gDpy, shift, False, 0);
    }
    XFlush(gDpy);
}

static KeySym KeyNamed(const char *name) {
    KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol) {
        fprintf(stderr, "unknown key %s\n", name);
        exit(2);
    }
    return sym;
}

/* Private memory (clean + dirty) of process `pid`, from /proc */
static double PrivateMb(pid_t pid) {
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/smaps_rollup", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f) {
        return -1;
    }
    char line[256];
    long kb = 0, v;
    while (fgets(line, sizeof(line), f)) {
        if (sscanf(line, "Private_Clean: %ld kB", &v) == 1 || sscanf(line, "Private_Dirty: %ld kB", &v) == 1) {
            kb += v;
        }
    }
    fclose(f);
    return kb / 1024.0;
}

/* Times key `sym` to the screen settled */
static double TimeKey(KeySym sym, double quietMs, double timeoutMs) {
    uint64_t before = ScreenHash();
    double t0 = NowMs();
    if (gVerbose) {
        fprintf(stderr, "  key at raw %.1f\n", RawNowMs());
    }
    Key(sym);
    return WaitSettled(before, t0, quietMs, timeoutMs, 0);
}

int main(int argc, char **argv) {
    int pages = 0;
    KeySym next = XK_Next, end = XK_End, home = XK_Home;
    int rx = 0, ry = 0, rw = 0, rh = 0;
    double quietMs = 1000, timeoutMs = 60000;
    const char *tracePath = NULL;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "-v") == 0) {
            gVerbose = 1;
        } else if (strcmp(argv[i], "-pages") == 0) {
            pages = 1;
        } else if (strcmp(argv[i], "-quiet") == 0 && i + 1 < argc) {
            quietMs = atof(argv[++i]);
        } else if (strcmp(argv[i], "-region") == 0 && i + 1 < argc) {
            if (sscanf(argv[++i], "%d,%d,%d,%d", &rx, &ry, &rw, &rh) != 4) {
                fprintf(stderr, "-region wants X,Y,W,H\n");
                return 2;
            }
        } else if (strcmp(argv[i], "-keys") == 0 && i + 1 < argc) {
            char names[3][64];
            if (sscanf(argv[++i], "%63[^,],%63[^,],%63s", names[0], names[1], names[2]) != 3) {
                fprintf(stderr, "-keys wants NEXT,END,HOME\n");
                return 2;
            }
            next = KeyNamed(names[0]);
            end = KeyNamed(names[1]);
            home = KeyNamed(names[2]);
        } else if (strcmp(argv[i], "-trace") == 0 && i + 1 < argc) {
            tracePath = argv[++i];
        } else if (strcmp(argv[i], "-frames") == 0 && i + 1 < argc) {
            gFramesDir = argv[++i];
        } else if (strcmp(argv[i], "-poll") == 0 && i + 1 < argc) {
            gPollMs = atoi(argv[++i]);
            if (gPollMs < 1) {
                fprintf(stderr, "-poll wants a number of ms\n");
                return 2;
            }
        } else if (strcmp(argv[i], "-timeout") == 0 && i + 1 < argc) {
            timeoutMs = atof(argv[++i]);
        } else {
            fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (i + 1 >= argc) {
        fprintf(stderr, "usage: screen_watch [-pages] [-quiet MS] [-timeout MS] -- COMMAND [ARGS...]\n");
        return 2;
    }
    char **cmd = argv + i + 1;
    gDpy = XOpenDisplay(NULL);
    if (!gDpy) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    int screenW = DisplayWidth(gDpy, DefaultScreen(gDpy));
    int screenH = DisplayHeight(gDpy, DefaultScreen(gDpy));
    gWidth = screenW;
    gHeight = screenH;
    if (rw > 0 && rh > 0 && rx >= 0 && ry >= 0 && rx + rw <= screenW && ry + rh <= screenH) {
        gX = rx;
        gY = ry;
        gWidth = rw;
        gHeight = rh;
    }

    uint64_t blank = ScreenHash();
    double t0 = NowMs();
    if (tracePath) {
        printf("trace_t0 %.1f\n", RawNowMs());
        fflush(stdout);
    }
    pid_t pid = fork();
    if (pid == 0) {
        /* output goes nowhere, as for a program started from the desktop:
           a viewer's log through the terminal would cost time of its own
           (a trace goes to its file) */
        FILE *nul = fopen("/dev/null", "w");
        if (nul) {
            dup2(fileno(nul), 1);
            dup2(fileno(nul), 2);
        }
        FILE *trace = tracePath ? fopen(tracePath, "w") : NULL;
        if (trace) {
            dup2(fileno(trace), 2);
        }
        execvp(cmd[0], cmd);
        _exit(127);
    }
    double start = WaitSettled(blank, t0, quietMs, timeoutMs, 1);
    printf("shown %.1f\n", gFirstChangeMs);
    printf("start %.1f\n", start);
    printf("private_mb %.1f\n", PrivateMb(pid));
    fflush(stdout);
    if (pages && start >= 0) {
        /* a click in the middle of the watched part, where the viewers show
           the page, so that the keys go to the viewer's window */
        gStepName = "click";
        XTestFakeMotionEvent(gDpy, DefaultScreen(gDpy), gX + gWidth / 2, gY + gHeight / 2, 0);
        XTestFakeButtonEvent(gDpy, 1, True, 0);
        XTestFakeButtonEvent(gDpy, 1, False, 0);
        XFlush(gDpy);
        WaitSettled(ScreenHash(), NowMs(), 300, 2000, 0);
        gStepName = "pagedown";
        printf("pagedown %.1f\n", TimeKey(next, quietMs, timeoutMs));
        gStepName = "end";
        printf("end %.1f\n", TimeKey(end, quietMs, timeoutMs));
        fflush(stdout);
        uint64_t h = ScreenHash();
        gStepName = "home";
        Key(home);
        WaitSettled(h, NowMs(), quietMs, timeoutMs, 0);
        h = ScreenHash();
        for (int k = 0; k < 50; k++) {
            Key(next);
            if (k < 49) {
                SleepMs(50);
            }
        }
        double last = NowMs();
        gStepName = "burst";
        printf("burst %.1f\n", WaitSettled(h, last, quietMs, timeoutMs, 0));
        fflush(stdout);
    }
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    XCloseDisplay(gDpy);
    return 0;
}
