#!/usr/bin/env bash
# Separates what the platform costs a render from what our engine costs.
# The same MuPDF renders the same pages four ways:
#   native   mutool built for Linux (bench/build-mutool.sh);
#   cross    the cross-built mutool.exe under Wine, the C heap as it is;
#   reuse    the same mutool.exe objects linked with a small cache of freed
#            large blocks in front of malloc (through the linker's --wrap):
#            the Windows heap returns freed large blocks to the system, so
#            without it every page's pixmap is fresh memory that faults in
#            page by page, where glibc's malloc keeps and reuses it;
#   ours     engine_dump -time under Wine (the whole engine render: MuPDF
#            with our allocator, the text pass, the bitmap conversion).
# Per document it prints the median of RUNS totals of each way, the ratios
# to native and the page faults per page. Then a microbenchmark writes a
# page-sized buffer (150 dpi letter, 32 bits) fresh and kept, natively and
# under Wine, in each kind of memory a page bitmap can live in.
#
# Usage: bench/platform_cost.sh [-b BUILD_DIR] [-r DPI] [-n PAGES] [-k RUNS] FILE.pdf...
# Needs bench/build-mutool.sh's outputs (built on demand), engine_dump.exe,
# Wine and /usr/bin/time. Run by hand, never in CI.
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build
DPI=150
PAGES=30
RUNS=3
while getopts "b:r:n:k:" opt; do
    case $opt in
    b) BUILD_DIR=$OPTARG ;;
    r) DPI=$OPTARG ;;
    n) PAGES=$OPTARG ;;
    k) RUNS=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { sed -n 2,20p "$0"; exit 2; }
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
DUMP=$BUILD_DIR/tests/engine_dump.exe
[ -f "$DUMP" ] || { echo "no $DUMP: build engine_dump first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (apt-get install time)" >&2; exit 1; }
bash "$ROOT/bench/build-mutool.sh" "$BUILD_DIR" >/dev/null
NATIVE=$BUILD_DIR/mutool/native/mutool
CROSS=$BUILD_DIR/mutool/cross/mutool.exe
HOST=x86_64-w64-mingw32
CACHE=${TESSARY_DEPS_CACHE:-/var/cache/tessary-deps}
PREFIX=$CACHE/$HOST
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
winpath() { echo "Z:$1" | tr / '\\'; }
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# mutool.exe with large-block reuse: the cross tool's objects, relinked
REUSE=$BUILD_DIR/mutool/reuse/mutool.exe
if [ ! -x "$REUSE" ] || [ "$REUSE" -ot "$CROSS" ] || [ "$REUSE" -ot "$0" ]; then
    mkdir -p "$(dirname "$REUSE")"
    cat >"$TMP/reuse.c" <<'EOF'
#include <malloc.h>
#include <stdlib.h>
/* Up to six freed blocks of 256 KB or more are kept and handed out again
   for a request of at least half their size. mutool renders on one thread. */
void *__real_malloc(size_t n);
void __real_free(void *p);
enum { kKept = 6, kMinBlock = 256 * 1024 };
static void *kept[kKept];
static size_t keptSize[kKept];
static int nKept;
static void drop(int i)
{
	for (; i + 1 < nKept; i++) {
		kept[i] = kept[i + 1];
		keptSize[i] = keptSize[i + 1];
	}
	nKept--;
}
void *__wrap_malloc(size_t n)
{
	int best = -1;
	if (n >= kMinBlock)
		for (int i = 0; i < nKept; i++)
			if (keptSize[i] >= n && keptSize[i] / 2 <= n && (best < 0 || keptSize[i] < keptSize[best]))
				best = i;
	if (best < 0)
		return __real_malloc(n);
	void *p = kept[best];
	drop(best);
	return p;
}
void __wrap_free(void *p)
{
	size_t n = p ? _msize(p) : 0;
	if (n < kMinBlock) {
		__real_free(p);
		return;
	}
	if (nKept == kKept) {
		__real_free(kept[0]);
		drop(0);
	}
	kept[nKept] = p;
	keptSize[nKept++] = n;
}
EOF
    objs=("$BUILD_DIR"/mutool/cross/source/tools/*.o "$BUILD_DIR"/mutool/cross/source/helpers/*/*.o
        "$BUILD_DIR/mutool/cross/jxr-unavailable.o")
    $HOST-gcc-posix -O2 -c "$TMP/reuse.c" -o "$TMP/reuse.o"
    $HOST-gcc-posix -static -s -o "$REUSE" "${objs[@]}" "$TMP/reuse.o" \
        "$PREFIX/lib/libmupdf.a" "$PREFIX/lib/libmupdf-third.a" -lm -lpthread -lcomdlg32 -lgdi32 \
        -Wl,--wrap=malloc,--wrap=free
fi

# "MS FAULTS" of one run: the render total and the minor page faults
run_way() {
    local way=$1 f=$2 out
    case $way in
    native) out=$(/usr/bin/time -f "faults %R" "$NATIVE" draw -st -r "$DPI" -F pam -o /dev/null "$f" 2>&1) ;;
    cross | reuse)
        local exe=$CROSS
        [ "$way" = reuse ] && exe=$REUSE
        out=$(/usr/bin/time -f "faults %R" "$ROOT/tools/wine-run.sh" "$exe" draw -st -r "$DPI" -F pam -o nul: \
            "$(winpath "$f")" 2>&1 | tr -d '\r') ;;
    ours)
        local zoom
        zoom=$(awk -v d="$DPI" 'BEGIN { printf "%.6f", d / 72 }')
        out=$(/usr/bin/time -f "faults %R" "$ROOT/tools/wine-run.sh" "$DUMP" "$(winpath "$f")" -time -zoom "$zoom" \
            -quality 1 2>&1 | tr -d '\r') ;;
    esac
    echo "$out" | awk '
        $1 == "total" && $2 ~ /ms$/ { sub(/ms$/, "", $2); ms = $2 }
        $1 == "page" && $2 ~ /:$/ { ms += $3 }
        $1 == "faults" { faults = $2 }
        END { print ms + 0, faults + 0 }'
}

WAYS="native cross reuse ours"
printf "%-26s %6s" "document (ms, faults/page)" pages
for way in $WAYS; do printf " %17s" "$way"; done
printf " %12s %12s %12s\n" cross/native reuse/native ours/native
for src in "$@"; do
    src=$(realpath "$src")
    f=$TMP/$(basename "$src")
    n=$("$NATIVE" info "$src" 2>/dev/null | awk '/^Pages:/ { print $2 }')
    last=$((n < PAGES ? n : PAGES))
    "$NATIVE" clean "$src" "$f" "1-$last" 2>/dev/null || { echo "cannot cut $src" >&2; continue; }
    declare -A ms=() faults=()
    # the ways alternate within each round, so that load from other work on
    # the machine falls on all of them alike
    for _ in $(seq "$RUNS"); do
        for way in $WAYS; do
            read -r m p < <(run_way "$way" "$f")
            echo "$m" >>"$TMP/$way.ms"
            echo "$p" >>"$TMP/$way.faults"
        done
    done
    printf "%-26s %6d" "$(basename "$src")" "$last"
    for way in $WAYS; do
        ms[$way]=$(median <"$TMP/$way.ms")
        faults[$way]=$(median <"$TMP/$way.faults")
        printf " %8s %7s" "${ms[$way]}" "$((faults[$way] / last))"
        rm -f "$TMP/$way.ms" "$TMP/$way.faults"
    done
    for way in cross reuse ours; do
        awk -v a="${ms[$way]}" -v b="${ms[native]}" 'BEGIN { printf " %12.2f", (b > 0 ? a / b : 0) }'
    done
    echo
done
echo "(faults/page include the process's start-up faults spread over its pages)"

# fresh and kept page-sized memory, written once per round
cat >"$TMP/fresh.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
static double now(void)
{
	LARGE_INTEGER f, t;
	QueryPerformanceFrequency(&f);
	QueryPerformanceCounter(&t);
	return t.QuadPart * 1000.0 / f.QuadPart;
}
#else
#include <sys/mman.h>
#include <time.h>
static double now(void)
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
#endif
/* called through a pointer so that no write is optimised away */
static void *(*volatile fill)(void *, int, size_t) = memset;
enum { kRounds = 20, kW = 1275, kH = 1650 };
static const size_t kBytes = (size_t)kW * kH * 4;
static void report(const char *what, double t0)
{
	printf("  %-44s %7.2f ms\n", what, (now() - t0) / kRounds);
}
int main(void)
{
	double t0 = now();
	for (int i = 0; i < kRounds; i++) {
		char *volatile p = malloc(kBytes);
		fill(p, i, kBytes);
		free(p);
	}
	report("fresh malloc block", t0);
	char *kept = malloc(kBytes);
	fill(kept, 0, kBytes);
	t0 = now();
	for (int i = 0; i < kRounds; i++)
		fill(kept, i, kBytes);
	report("kept block", t0);
#ifdef _WIN32
	t0 = now();
	for (int i = 0; i < kRounds; i++) {
		HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, (DWORD)kBytes, NULL);
		char *v = MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, kBytes);
		fill(v, i, kBytes);
		UnmapViewOfFile(v);
		CloseHandle(h);
	}
	report("fresh paging-file section", t0);
	BITMAPINFO bmi = {0};
	bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
	bmi.bmiHeader.biWidth = kW;
	bmi.bmiHeader.biHeight = -kH;
	bmi.bmiHeader.biPlanes = 1;
	bmi.bmiHeader.biBitCount = 32;
	t0 = now();
	for (int i = 0; i < kRounds; i++) {
		void *bits = NULL;
		HBITMAP b = CreateDIBSection(NULL, &bmi, DIB_RGB_COLORS, &bits, NULL, 0);
		fill(bits, i, kBytes);
		DeleteObject(b);
	}
	report("fresh DIB section", t0);
	HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, (DWORD)kBytes, NULL);
	t0 = now();
	for (int i = 0; i < kRounds; i++) {
		void *bits = NULL;
		HBITMAP b = CreateDIBSection(NULL, &bmi, DIB_RGB_COLORS, &bits, h, 0);
		fill(bits, i, kBytes);
		DeleteObject(b);
	}
	report("kept section, fresh DIB section over it", t0);
	void *bits = NULL;
	HBITMAP b = CreateDIBSection(NULL, &bmi, DIB_RGB_COLORS, &bits, h, 0);
	fill(bits, 0, kBytes);
	t0 = now();
	for (int i = 0; i < kRounds; i++)
		fill(bits, i, kBytes);
	report("kept DIB section", t0);
	DeleteObject(b);
#else
	t0 = now();
	for (int i = 0; i < kRounds; i++) {
		char *p = mmap(NULL, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		fill(p, i, kBytes);
		munmap(p, kBytes);
	}
	report("fresh anonymous mapping", t0);
#endif
	return 0;
}
EOF
cc -O2 "$TMP/fresh.c" -o "$TMP/fresh"
$HOST-gcc-posix -O2 "$TMP/fresh.c" -o "$TMP/fresh.exe" -lgdi32
echo "writing a letter page at 150 dpi, 32 bits ($((1275 * 1650 * 4 / 1024)) KB), per write:"
echo " native:"
"$TMP/fresh"
echo " under Wine:"
"$ROOT/tools/wine-run.sh" "$TMP/fresh.exe" | tr -d '\r'
