#!/usr/bin/env python3
"""Runs the installer tests in a throwaway Wine prefix of their own: the
installer_tests program (registry layout, removal safety, process checks)
and Tessary.exe's -install, -fast-install, -x and -uninstall modes against
fake installations. Nothing runs in a shared prefix: the uninstaller
deletes files and registry keys.

Usage: install_test.py GROUP installer_tests.exe Tessary.exe install_probe.exe reg_server.dll
GROUP is one of the groups of checks below (each runs in a prefix and on a
screen of its own, so that they run side by side) or "all".
Prints PASS or FAIL lines and exits non-zero when any check fails.
"""
import ntpath
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "setup"))
from setup_test import VERSION, Prefix, private_screen, win_path  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures"))
from make_archive_fixtures import make_lzsa  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import gtest_check  # noqa: E402

UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessary"
# how long the self-delete script of the temporary copy may take: it waits
# for the processes to end, a few seconds a round
SELF_DELETE_SECS = 60
# how long the holder may take to load its library on a busy machine
HOLDER_START_SECS = 120

failures = []
STARTED = time.monotonic()


def check(cond, what):
    # the time since the start tells where a slow run spent it
    print(f"{time.monotonic() - STARTED:6.1f} s " + ("PASS " if cond else "FAIL ") + what, flush=True)
    if not cond:
        failures.append(what)
    return cond


def wait_for(cond, seconds):
    """Polls cond until it holds or the time is up; its last answer."""
    end = time.monotonic() + seconds
    while not cond():
        if time.monotonic() > end:
            return cond()
        time.sleep(0.1)
    return True


def probe_run(prefix, probe, out_name, exe, *args, click=False):
    """Runs exe with args through the probe; with click, its window's button
    is clicked and the window closed once the button was replaced."""
    out = os.path.join(prefix.root, out_name)
    r = prefix.run(probe, "click" if click else "run", win_path(out), win_path(exe), *args, check_rc=False)
    if not os.path.exists(out):
        print(f"install_probe wrote no result: exit {r.returncode}, {r.stderr.decode('utf-8', 'replace')[-500:]!r}")
    res = {"exit": None, "class": None, "title": None, "text": None}
    if os.path.exists(out):
        with open(out, encoding="utf-8") as f:
            head, _, text = f.read().partition("\ntext=")
        for line in head.splitlines():
            k, _, v = line.partition("=")
            res[k] = v
        res["text"] = text.rstrip("\n")
    # what Wine said of the program and the copies it started, for a failure's message
    res["stderr"] = r.stderr.decode("utf-8", "replace")[-600:]
    return res


def set_install_location(prefix, value):
    prefix.run("reg", "add", UNINSTALL_KEY, "/v", "InstallLocation", "/t", "REG_SZ", "/d", value, "/f")


def has_uninstall_key(prefix):
    return prefix.run("reg", "query", UNINSTALL_KEY, check_rc=False).returncode == 0


def fake_installation(prefix, viewer, name, extra=None):
    folder = os.path.join(prefix.path, "drive_c", "Apps", name)
    os.makedirs(folder)
    shutil.copy(viewer, os.path.join(folder, "Tessary.exe"))
    if extra:
        with open(os.path.join(folder, extra), "w") as f:
            f.write("the user's own file")
    return folder, "C:\\Apps\\" + name


def user_temp(prefix):
    """The user's temporary folder (GetTempPath) of the prefix."""
    return os.path.join(prefix.profile, "Temp")


def uninstaller_copies(temp):
    """The folders of the uninstaller's temporary copies in the folder temp."""
    return {n for n in os.listdir(temp) if n.startswith("Tessary-Uninstaller-")} if os.path.isdir(temp) else set()


def run_unit_tests(prefix, tests, probe, reg_server):
    prefix.env["TESSARY_INSTALL_PROBE"] = win_path(probe)
    prefix.env["TESSARY_HOLDER_DLL"] = win_path(reg_server)
    listed = prefix.run(tests, "--gtest_list_tests", check_rc=False).stdout.decode("utf-8", "replace")
    report = os.path.join(prefix.root, "installer_tests.xml")
    r = prefix.run(tests, "--gtest_color=no", "--gtest_output=xml:" + win_path(report), check_rc=False)
    out = r.stdout.decode("utf-8", "replace")
    if r.returncode != 0:
        print(out[-6000:])
    check(r.returncode == 0, "installer_tests pass in the throwaway prefix")
    # an exit code of 0 proves nothing when a test ended the process
    xml_text = ""
    if os.path.exists(report):
        with open(report, encoding="utf-8", errors="replace") as f:
            xml_text = f.read()
    why = gtest_check.check_report(gtest_check.expected_tests(listed), xml_text)
    check(why is None, f"installer_tests ran to the end ({why or 'every listed test ran'})")


def run_no_payload(prefix, viewer, probe):
    for opt in ("-install", "-fast-install", "-run-install-now"):
        res = probe_run(prefix, probe, "nopayload%s.txt" % opt, viewer, opt)
        check(res["exit"] == "1", f"{opt} without payload: exit code 1 (got {res['exit']})")
        check(res["title"] == "Error" and res["text"] == "Not a valid installer",
              f"{opt} without payload: the box says so (got {res['title']!r} {res['text']!r})")
    res = probe_run(prefix, probe, "nopayload-x.txt", viewer, "-x")
    check(res["exit"] == "1", f"-x without payload: exit code 1 (got {res['exit']})")
    check(res["text"] == "(no window)", f"-x without payload: no window (got {res['class']!r})")
    # the store's installer runs silently: no payload, no box
    store = os.path.join(prefix.root, "Tessary-install-store.exe")
    shutil.copy(viewer, store)
    res = probe_run(prefix, probe, "nopayload-store.txt", store)
    check(res["exit"] == "1" and res["text"] == "(no window)",
          f"store installer without payload: exit code 1, no window (got {res['exit']}, {res['class']!r})")


# the holder's exit code when its time is up and it ends by itself
HOLDER_ENDED_BY_ITSELF = 7


def how_it_ended(proc):
    """Why the holder's Wine process is gone: by itself, ended by another
    process (TerminateProcess with 0, as the uninstaller does) or lost to Wine."""
    code = proc.poll()
    if code is None:
        return "it runs"
    if code == HOLDER_ENDED_BY_ITSELF:
        return "it ended by itself"
    if code == 0:
        return "another process ended it"
    if code < 0:
        return f"a signal {-code} ended its Wine process"
    return f"exit code {code}"


def run_module_holder(prefix, viewer, probe, reg_server):
    """Another program holding a library of the installation is not ended:
    the silent uninstallation fails and removes nothing."""
    folder, folder_win = fake_installation(prefix, viewer, "Held")
    shutil.copy(reg_server, os.path.join(folder, "libmupdf.dll"))
    set_install_location(prefix, folder_win)
    ready = os.path.join(prefix.root, "holder-ready")
    holder = subprocess.Popen(["wine", probe, "hold", folder_win + "\\libmupdf.dll", win_path(ready)],
                              env=prefix.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: os.path.exists(ready) or holder.poll() is not None, HOLDER_START_SECS)
        if check(os.path.exists(ready), "held installation: the holder has loaded the library"):
            remove_uninstall_log(prefix)
            res = probe_run(prefix, probe, "uninst-held.txt", os.path.join(folder, "Tessary.exe"),
                            "-uninstall", "-silent", "-log")
            check(res["exit"] == "1",
                  f"held installation: silent uninstall fails with exit code 1 (got {res['exit']})")
            check(holder.poll() is None, f"held installation: the holder still runs ({how_it_ended(holder)})")
            ended = ended_by_uninstaller(uninstall_log(prefix))
            check(not ended, f"held installation: the uninstaller ended nothing (its log: {ended})")
            check(sorted(os.listdir(folder)) == ["Tessary.exe", "libmupdf.dll"], "held installation: files untouched")
            check(has_uninstall_key(prefix), "held installation: the entry stays")
    finally:
        holder.terminate()
        holder.wait()
    prefix.run("reg", "delete", UNINSTALL_KEY, "/f", check_rc=False)


def start_viewer(prefix, exe, name):
    """Starts the viewer exe with a data folder of its own; the process once
    its log shows it runs, or None."""
    data = os.path.join(prefix.root, "data-" + name)
    os.makedirs(data)
    log = os.path.join(data, "tessary-log.txt")
    proc = subprocess.Popen(["wine", exe, "-log", "-appdata", win_path(data)], env=prefix.env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: os.path.exists(log) or proc.poll() is not None, HOLDER_START_SECS)
    return proc if os.path.exists(log) else None


def uninstall_log_paths(prefix):
    return [os.path.join(top, "tessary-install-log.txt")
            for top, _, names in os.walk(os.path.join(prefix.path, "drive_c")) if "tessary-install-log.txt" in names]


def remove_uninstall_log(prefix):
    for path in uninstall_log_paths(prefix):
        os.remove(path)


def uninstall_log(prefix):
    """The text of the installer log in the prefix ("" when none)."""
    text = ""
    for path in uninstall_log_paths(prefix):
        with open(path, encoding="utf-8", errors="replace") as f:
            text += f.read()
    return text


def ended_by_uninstaller(log):
    """The processes the log says the uninstaller ended, each as the module
    it was ended for and its id."""
    modules, ended = {}, []
    for line in log.splitlines():
        if line.startswith("KillProcWithIdAndModule() processId="):
            pid, _, module = line.removeprefix("KillProcWithIdAndModule() processId=").partition(", modulePath=")
            modules[pid] = module
        elif line.startswith("  killed process with id "):
            pid = line.removeprefix("  killed process with id ")
            ended.append(f"{modules.get(pid, '?')} ({pid})")
    return ended


def run_viewers_at_uninstall(prefix, viewer, probe):
    """The silent uninstallation ends the viewer that runs from the
    installation, and says so in its log, but not the same program run from
    another folder."""
    folder, folder_win = fake_installation(prefix, viewer, "Running")
    other, _ = fake_installation(prefix, viewer, "Elsewhere")
    set_install_location(prefix, folder_win)
    installed = start_viewer(prefix, os.path.join(folder, "Tessary.exe"), "installed")
    elsewhere = start_viewer(prefix, os.path.join(other, "Tessary.exe"), "elsewhere")
    try:
        if not check(installed and elsewhere, "both viewers started"):
            return
        remove_uninstall_log(prefix)
        res = probe_run(prefix, probe, "uninst-running.txt", os.path.join(folder, "Tessary.exe"),
                        "-uninstall", "-silent", "-log")
        check(res["exit"] == "0", f"running viewer: silent uninstall exit code 0 (got {res['exit']})")
        check(wait_for(lambda: installed.poll() is not None, 30), "running viewer: the installed one was ended")
        check(elsewhere.poll() is None, f"running viewer: the one elsewhere still runs ({elsewhere.returncode})")
        ended = ended_by_uninstaller(uninstall_log(prefix))
        check(len(ended) == 1 and "\\Tessary.exe (" in ended[0], f"running viewer: the log names who was ended {ended}")
        check(not os.path.exists(folder), "running viewer: the installation is gone")
    finally:
        for proc in (installed, elsewhere):
            if proc and proc.poll() is None:
                proc.terminate()
                proc.wait()
    shutil.rmtree(other, ignore_errors=True)


def run_uninstall_refusals(prefix, viewer, probe):
    """No installation, or one whose folder is no folder of ours: no file
    is removed, and a folder not ours is refused."""
    drive_c = os.path.join(prefix.path, "drive_c")
    marker = os.path.join(drive_c, "Tessary.exe")
    shutil.copy(viewer, marker)

    # nothing recorded: nothing to remove, and no file touched
    res = probe_run(prefix, probe, "uninst-none.txt", viewer, "-uninstall", "-silent")
    check(res["exit"] == "0", f"no installation: exit code 0 (got {res['exit']})")

    for location in ("C:\\", ".", "C:\\windows"):
        set_install_location(prefix, location)
        res = probe_run(prefix, probe, "uninst-refused.txt", viewer, "-uninstall", "-silent")
        check(res["exit"] == "1", f"InstallLocation {location!r}: refused with exit code 1 (got {res['exit']})")
        check(has_uninstall_key(prefix), f"InstallLocation {location!r}: the entry stays")
    check(os.path.isfile(marker), "a refused drive root keeps its files")
    os.remove(marker)


def run_uninstall_removal(prefix, viewer, probe):
    """What a silent uninstallation removes and keeps; its temporary copy,
    made in the user's temporary folder, stays there (a silent run ends with
    its answer and nothing more), while the copy of a run from the window
    deletes itself."""
    temp = user_temp(prefix)
    system_temp = os.path.join(prefix.path, "drive_c", "windows", "temp")
    cases = [("OnlyOurs", None, False), ("WithUserFile", "notes.txt", True)]
    for name, extra, folder_stays in cases:
        folder, folder_win = fake_installation(prefix, viewer, name, extra)
        set_install_location(prefix, folder_win)
        prefix.run("reg", "add", "HKCU\\Software\\Classes\\Tessary.pdf", "/ve", "/d", "PDF File", "/f")
        earlier = uninstaller_copies(temp)
        remove_uninstall_log(prefix)
        res = probe_run(prefix, probe, f"uninst-{name}.txt", os.path.join(folder, "Tessary.exe"),
                        "-uninstall", "-silent", "-log")
        check(res["exit"] == "0", f"{name}: silent uninstall exit code 0 (got {res['exit']})")
        check(not has_uninstall_key(prefix), f"{name}: the uninstall entry is gone")
        gone = prefix.run("reg", "query", "HKCU\\Software\\Classes\\Tessary.pdf", check_rc=False).returncode != 0
        check(gone, f"{name}: the ProgID is gone")
        check(os.path.isdir(folder) == folder_stays, f"{name}: folder {'kept' if folder_stays else 'removed'}")
        if extra:
            check(os.path.isfile(os.path.join(folder, extra)), f"{name}: the user's file kept")
            check(os.listdir(folder) == [extra], f"{name}: only the user's file left (got {os.listdir(folder)})")
        made = sorted(uninstaller_copies(temp) - earlier)
        check(len(made) == 1 and os.path.isfile(os.path.join(temp, made[0], "Tessary-Uninstaller.exe")),
              f"{name}: the temporary copy is in the user's temporary folder, and stays (got {made})")
        self_delete = [line for line in uninstall_log(prefix).splitlines()
                       if line.startswith(("InitSelfDelete", "Created self-delete"))]
        check(not self_delete, f"{name}: a silent run starts no self-delete (its log: {self_delete})")
    check(not uninstaller_copies(system_temp),
          f"no copy in the system's temporary folder (got {sorted(uninstaller_copies(system_temp))})")

    folder, folder_win = fake_installation(prefix, viewer, "FromWindow")
    set_install_location(prefix, folder_win)
    res = drive(prefix, probe, "uninst-window-copy.txt", ["image", "press=Uninstall Tessary", "wait=Close"],
                os.path.join(folder, "Tessary.exe"), "-uninstall")
    image = next((line.removeprefix("image ok ") for line in res["said"] if line.startswith("image ok ")), "")
    copy_dir = ntpath.dirname(image)
    check(ntpath.dirname(copy_dir).lower() == (prefix.profile_win + "\\Temp").lower()
          and ntpath.basename(copy_dir).startswith("Tessary-Uninstaller-")
          and ntpath.basename(image) == "Tessary-Uninstaller.exe",
          f"window: it runs from a fresh folder in the user's temporary folder (got {image!r})")
    check(said(res, "wait=Close") and not os.path.exists(folder), f"window: uninstalled (said {res['said']})")
    host_dir = os.path.join(temp, ntpath.basename(copy_dir))
    check(copy_dir != "" and wait_for(lambda: not os.path.exists(host_dir), SELF_DELETE_SECS),
          f"window: the temporary copy deletes itself (left {os.listdir(host_dir) if os.path.isdir(host_dir) else None})")


def drive(prefix, probe, out_name, actions, exe, *args):
    """Runs exe with args and acts on its window through the probe (see
    InstallProbe.cpp); the result's lines: "exit", "title", the actions'
    answers in "said", the visible controls of each read in "reads" and of
    the last one in "ctrls" (class, text, (left, top, right, bottom),
    enabled, checked)."""
    out = os.path.join(prefix.root, out_name)
    r = prefix.run(probe, "drive", win_path(out), ";".join(actions), win_path(exe), *args, check_rc=False)
    res = {"exit": None, "title": None, "said": [], "ctrls": [], "reads": [], "client": None,
           "stderr": r.stderr.decode("utf-8", "replace")[-600:]}
    if not os.path.exists(out):
        print(f"install_probe wrote no result: exit {r.returncode}, {res['stderr']!r}")
        return res
    with open(out, encoding="utf-8") as f:
        for line in f.read().splitlines():
            key, _, value = line.partition("=")
            if key in ("exit", "title"):
                res[key] = value
            elif key == "client":
                res["client"] = tuple(int(n) for n in value.split("x"))
                res["ctrls"] = []
                res["reads"].append(res["ctrls"])
            elif key == "ctrl":
                cls, text, rect, enabled, checked = value.split("|")
                res["ctrls"].append((cls, text, tuple(int(n) for n in rect.split(",")), enabled == "1",
                                     checked == "1"))
            else:
                res["said"].append(line)
    return res


def said(res, action, answer="ok"):
    return f"{action} {answer}" in res["said"]


def ctrl(res, text, read=-1):
    """The visible control labelled text in a read (the last one), or None."""
    ctrls = res["reads"][read] if res["reads"][read:] else []
    return next((c for c in ctrls if c[1] == text), None)


def edit_text(res, read=-1):
    """The folder edit box's text in a read, or None when it is hidden."""
    ctrls = res["reads"][read] if res["reads"][read:] else []
    return next((c[1] for c in ctrls if c[0] == "Edit"), None)


def read_bmp(path):
    """A 24-bit BMP as (width, height, rows of 0xRRGGBB, top to bottom)."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    dx, dy = struct.unpack_from("<ii", data, 18)
    stride = (dx * 3 + 3) & ~3
    rows = []
    for y in range(dy):
        base = offset + (dy - 1 - y) * stride
        rows.append([data[base + x * 3 + 2] << 16 | data[base + x * 3 + 1] << 8 | data[base + x * 3]
                     for x in range(dx)])
    return dx, dy, rows


def near(px, rgb, tolerance=0x30):
    return all(abs((px >> shift & 0xff) - (rgb >> shift & 0xff)) <= tolerance for shift in (16, 8, 0))


def count_pixels(shot, box, match):
    dx, dy, rows = shot
    left, top, right, bottom = box
    return sum(1 for y in range(max(top, 0), min(bottom, dy)) for x in range(max(left, 0), min(right, dx))
               if match(rows[y][x]))


# the window's yellow, the title's first letter and the greeting's colour
FRAME_YELLOW = 0xfff200
TITLE_RED = 0xc44032
GREETING_BLUE = 0x7073cf
OPTION_LABELS = ("Install Tessary in &folder:", "Install for all users",
                 "Let Windows Desktop Search &search PDF documents", "Let Windows show &previews of PDF documents")


def run_installer_window_look(prefix, viewer, probe):
    """The installer's window as the user sees it: the title and the
    greeting on yellow, then the options, whose label and check boxes stand
    on the same yellow (no grey band of the system's colour)."""
    installer = make_installer(prefix, viewer, probe, "Tessary-install-look", make_lzsa(LIBRARY_PAYLOAD))
    if not installer:
        return
    # (the greeting's colour is waited for: on a busy machine the window
    # stood unpainted for longer than the pixels take to settle)
    greeting_shot = f"shotcolour={GREETING_BLUE:06x},greeting.bmp"
    res = drive(prefix, probe, "look.txt", [greeting_shot, "press=&Options", "read", "shot=options.bmp"],
                installer, "-install")
    check(res["title"] == f"Tessary {VERSION} Installer", f"installer window: title (got {res['title']!r})")
    check(res["client"] == (420, 340), f"installer window: client area 420 x 340 (got {res['client']})")
    shots = {}
    for name in ("greeting", "options"):
        path = os.path.join(prefix.root, name + ".bmp")
        action = greeting_shot if name == "greeting" else f"shot={name}.bmp"
        if check(said(res, action) and os.path.exists(path), f"installer window: {name} captured"):
            shots[name] = read_bmp(path)
            keep_screenshot(path)
    if "greeting" in shots:
        shot = shots["greeting"]
        title = count_pixels(shot, (0, 0, shot[0], 90), lambda px: near(px, TITLE_RED))
        check(title > 50, f"installer window: the title's letters are drawn ({title} red pixels)")
        greeting = count_pixels(shot, (0, shot[1] // 2, shot[0], shot[1] // 2 + 40),
                                lambda px: near(px, GREETING_BLUE))
        check(greeting > 50, f"installer window: the greeting is drawn below ({greeting} pixels)")
    hide = ctrl(res, "Hide &Options")
    check(hide is not None, "installer window: the Options button now says Hide Options")
    if "options" not in shots:
        return
    shot = shots["options"]
    check(count_pixels(shot, (0, shot[1] // 2 - 10, shot[0], shot[1] // 2 + 20),
                       lambda px: near(px, GREETING_BLUE)) == 0, "installer window: no message over the options")
    for label in OPTION_LABELS:
        c = ctrl(res, label)
        if not check(c is not None, f"installer window: {label!r} shown"):
            continue
        # the strip at the control's right end, past its text, where no
        # other control overlaps it (the label's line runs into the edit box)
        left, top, right, bottom = c[2]
        right = min(right, shot[0])
        others = [o[2] for o in res["ctrls"] if o is not c]
        rows = [y for y in range(top, bottom) if not any(o[1] <= y < o[3] and o[2] > right - 40 for o in others)]
        grey = sum(count_pixels(shot, (right - 40, y, right, y + 1), lambda px: not near(px, FRAME_YELLOW))
                   for y in rows)
        check(grey == 0, f"installer window: {label!r} stands on the window's yellow ({grey} other pixels)")


def run_installer_window_use(prefix, viewer, probe):
    """The installer's window used as a user does: the all-users box
    switches the folder, Escape closes without installing; Install installs
    where the edit box says and offers to start the viewer, which starts
    from the installation; the next run shows that folder, one after an
    installation for all users shows its folder with the box checked;
    -fast-install installs without a click and starts the viewer."""
    installer = make_installer(prefix, viewer, probe, "Tessary-install-use", make_lzsa(LIBRARY_PAYLOAD))
    if not installer:
        return
    local_default = prefix.profile_win + "\\AppData\\Local\\Tessary"
    res = drive(prefix, probe, "choices.txt", ["press=&Options", "read", "press=Install for all users", "read",
                                               "press=Install for all users", "read", "escape", "gone"],
                installer, "-install")
    check(edit_text(res, 0) == local_default, f"options: the folder for the user (got {edit_text(res, 0)!r})")
    box = ctrl(res, "Install for all users", 1)
    check(box is not None and box[4] and edit_text(res, 1) == "C:\\Program Files\\Tessary",
          f"all users checked: the folder in Program Files (got {edit_text(res, 1)!r})")
    box = ctrl(res, "Install for all users", 2)
    check(box is not None and not box[4] and edit_text(res, 2) == local_default,
          f"all users cleared: the user's folder again (got {edit_text(res, 2)!r})")
    check(said(res, "gone") and res["exit"] == "0", f"Escape closes the window, exit 0 (got {res['exit']})")
    check(not os.path.exists(os.path.join(prefix.profile, "AppData", "Local", "Tessary")), "Escape: nothing installed")

    # the folder picker starts at the edit box's folder; the program's name
    # is joined to a folder picked unless it ends with it
    os.makedirs(os.path.join(prefix.path, "drive_c", "Apps", "Picked", "Tessary"))
    res = drive(prefix, probe, "browse.txt", ["press=&Options", "settext=C:\\Apps\\Picked", "post=&...", "dialog=Picked",
                                              "read", "settext=C:\\Apps\\Picked\\Tessary", "post=&...",
                                              "dialog=Tessary", "read",
                                              "escape", "gone"], installer, "-install")
    check(edit_text(res, 0) == "C:\\Apps\\Picked\\Tessary",
          f"folder picked: the program's name joined (got {edit_text(res, 0)!r}, said {res['said']})")
    check(edit_text(res, 1) == "C:\\Apps\\Picked\\Tessary",
          f"folder picked that ends with the name: kept (got {edit_text(res, 1)!r})")

    folder = os.path.join(prefix.path, "drive_c", "Apps", "Chosen")
    folder_win = "C:\\Apps\\Chosen"
    res = drive(prefix, probe, "install-window.txt",
                ["press=&Options", f"settext={folder_win}", "press=Install Tessary", "wait=Start Tessary",
                 f"shotcolour={GREETING_BLUE:06x},installed.bmp", "press=Start Tessary", "found=TESSARY_FRAME", "gone"], installer, "-install")
    check(said(res, "wait=Start Tessary"), f"Install: the window offers to start Tessary (said {res['said']})")
    got = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
    check(got == ["Tessary.exe", "libmupdf.dll"], f"Install: the files in the folder typed (got {got})")
    loc = prefix.registry().get(UNINSTALL_KEY.removeprefix("HKCU\\"), {}).get("InstallLocation")
    check(loc == folder_win, f"Install: the folder recorded (got {loc!r})")
    done = message_pixels(prefix, "installed.bmp", GREETING_BLUE)
    check(done > 50, f"Install: the success message is drawn ({done} pixels)")
    started = next((line for line in res["said"] if line.startswith("found=TESSARY_FRAME ok ")), "")
    check(started.lower().endswith(folder_win.lower() + "\\tessary.exe"),
          f"Start Tessary: the installed viewer runs ({started or res['said']})")
    check(said(res, "gone") and res["exit"] == "0", f"Start Tessary: the installer ends with 0 (got {res['exit']})")

    # the next run keeps the folder
    res = drive(prefix, probe, "again.txt", ["press=&Options", "read", "escape", "gone"], installer, "-install")
    check(edit_text(res) == folder_win, f"next run: the folder of the installation (got {edit_text(res)!r})")

    # an installation for all users: its folder, the box checked, the options shown at once
    machine = os.path.join(prefix.path, "drive_c", "Program Files", "Tessary")
    os.makedirs(machine)
    shutil.copy(viewer, os.path.join(machine, "Tessary.exe"))
    machine_key = UNINSTALL_KEY.replace("HKCU", "HKLM")
    prefix.run("reg", "add", machine_key, "/v", "InstallLocation", "/d", "C:\\Program Files\\Tessary", "/f")
    res = drive(prefix, probe, "machine.txt", ["read", "escape", "gone"], installer, "-install")
    box = ctrl(res, "Install for all users")
    check(box is not None and box[4] and edit_text(res) == "C:\\Program Files\\Tessary",
          f"installed for all users: the box checked, its folder shown (got {box}, {edit_text(res)!r})")
    prefix.run("reg", "delete", machine_key, "/f")
    shutil.rmtree(machine)

    res = drive(prefix, probe, "fast.txt", ["found=TESSARY_FRAME", "gone"], installer, "-fast-install")
    started = next((line for line in res["said"] if line.startswith("found=TESSARY_FRAME ok ")), "")
    check(started.lower().endswith(folder_win.lower() + "\\tessary.exe"),
          f"-fast-install: installed without a click, the viewer started ({started or res['said']})")
    check(said(res, "gone") and res["exit"] == "0", f"-fast-install: the installer ends by itself with 0 "
                                                    f"(got {res['exit']}, {res['said']})")
    res = probe_run(prefix, probe, "uninstall-chosen.txt", os.path.join(folder, "Tessary.exe"), "-uninstall", "-silent")
    check(res["exit"] == "0" and not os.path.exists(folder), "the chosen folder's installation removed")

    # a folder that is no place for an installation is refused, also when
    # the installation starts without a click
    windows = os.path.join(prefix.path, "drive_c", "windows")
    for opt in ("-fast-install", "-run-install-now"):
        res = drive(prefix, probe, f"refused{opt}.txt", ["read", f"shotcolour={TITLE_RED:06x},refused{opt}.bmp", "escape", "gone"],
                    installer, opt, "-d", "C:\\windows")
        check(not os.path.exists(os.path.join(windows, "Tessary.exe")) and not has_uninstall_key(prefix),
              f"{opt} into C:\\windows: nothing installed")
        check(ctrl(res, "Install Tessary") is not None, f"{opt} into C:\\windows: the Install button stays ({res['ctrls']})")
        refused = message_pixels(prefix, f"refused{opt}.bmp", TITLE_RED)
        check(refused > 50, f"{opt} into C:\\windows: the refusal is drawn ({refused} pixels)")
        check(said(res, "gone") and res["exit"] == "0", f"{opt} into C:\\windows: Escape ends with 0 (got {res['exit']})")


def run_installer_log(prefix, viewer, probe):
    """With -log, the log of an installation from the window follows the
    user's steps (the all-users box, then Install) and is opened once the
    installer ends, after a silent installation too."""
    installer = make_installer(prefix, viewer, probe, "Tessary-install-log", make_lzsa(LIBRARY_PAYLOAD))
    if not installer:
        return
    local = prefix.profile_win + "\\AppData\\Local\\Tessary"
    log_win = prefix.profile_win + "\\Temp\\tessary-install-log.txt"
    remove_uninstall_log(prefix)
    res = drive(prefix, probe, "logged.txt", ["press=&Options", "press=Install for all users",
                                              "press=Install for all users", "press=Install Tessary",
                                              "wait=Start Tessary", "escape", "gone"], installer, "-install", "-log")
    steps = [line for line in uninstall_log(prefix).splitlines()
             if line.startswith(("ForAllUsersStateChanged", "OnButtonInstall", "RunNonElevated"))]
    want = ["ForAllUsersStateChanged() to 1",
            "ForAllUsersStateChanged: cli->allUsers: 1, cli->installDir: 'C:\\Program Files\\Tessary', forAllUsers: 1",
            "ForAllUsersStateChanged() to 0",
            f"ForAllUsersStateChanged: cli->allUsers: 0, cli->installDir: '{local}', forAllUsers: 0",
            "OnButtonInstall: before CheckInstallUninstallPossible()",
            "OnButtonInstall: after CheckInstallUninstallPossible()",
            "OnButtonInstall: wnd: 0x", "OnButtonInstall: wnd->editInstallationDir: 0x",
            f"RunNonElevated: '{log_win}'"]
    got = [line[:len(w)] if w.endswith("0x") else line for line, w in zip(steps, want)]
    check(said(res, "gone") and got == want and len(steps) == len(want),
          f"-log: the window's steps logged, the log opened at the end (got {steps})")
    remove_uninstall_log(prefix)
    res = probe_run(prefix, probe, "logged-silent.txt", installer, "-install", "-silent", "-log")
    opened = [line for line in uninstall_log(prefix).splitlines() if line.startswith("RunNonElevated")]
    check(res["exit"] == "0" and opened == [f"RunNonElevated: '{log_win}'"],
          f"-log -silent: the log opened at the end (got {res['exit']}, {opened})")
    res = probe_run(prefix, probe, "logged-uninstall.txt", os.path.join(prefix.profile, "AppData", "Local",
                                                                        "Tessary", "Tessary.exe"), "-uninstall", "-silent")
    check(res["exit"] == "0", f"-log: the logged installation removed (got {res['exit']})")


def run_installer_failures(prefix, viewer, probe):
    """A payload entry that fails its check fails the installation: the
    window says so in the failure colour and offers Close, the silent run
    ends with 1, nothing is registered; a malformed payload is refused with
    a box."""
    corrupt = make_installer(prefix, viewer, probe, "Tessary-install-corrupt",
                             make_lzsa(LIBRARY_PAYLOAD + [("readme.txt", b"read me", 0)], corrupt_crc_of=1))
    if corrupt:
        res = drive(prefix, probe, "corrupt.txt", ["press=Install Tessary", "wait=Close", f"shotcolour={TITLE_RED:06x},failed.bmp",
                                                   "press=Close", "gone"], corrupt, "-install")
        check(said(res, "wait=Close"), f"corrupted payload: the window offers Close (said {res['said']})")
        failed = message_pixels(prefix, "failed.bmp", TITLE_RED, rows=80)
        check(failed > 50, f"corrupted payload: the failure is drawn in its colour ({failed} pixels)")
        check(said(res, "gone") and res["exit"] == "0", f"corrupted payload: Close ends with 0 (got {res['exit']})")
        res = probe_run(prefix, probe, "corrupt-silent.txt", corrupt, "-install", "-silent")
        check(res["exit"] == "1", f"corrupted payload, silent: exit code 1 (got {res['exit']})")
        check(not has_uninstall_key(prefix), "corrupted payload: nothing registered")
        shutil.rmtree(os.path.join(prefix.profile, "AppData", "Local", "Tessary"), ignore_errors=True)
    malformed = make_installer(prefix, viewer, probe, "Tessary-install-malformed", b"LzSA\x01\x00")
    if malformed:
        res = probe_run(prefix, probe, "malformed.txt", malformed, "-install")
        check(res["exit"] == "1" and res["title"] == "Error" and res["text"] == "Embedded lzsa archive is corrupted",
              f"malformed payload: refused with a box (got {res['exit']} {res['title']!r} {res['text']!r})")


def run_uninstaller_window(prefix, viewer, probe):
    """The uninstaller's window asks first; Escape closes it before anything
    is removed, and the previewer and search filter it unregistered while
    it was open are registered again; its help box; the silent uninstall
    then removes them with the rest."""
    installer = make_installer(prefix, viewer, probe, "Tessary-install-shell", make_lzsa(LIBRARY_PAYLOAD))
    if not installer:
        return
    install = os.path.join(prefix.profile, "AppData", "Local", "Tessary")
    install_win = prefix.profile_win + "\\AppData\\Local\\Tessary"
    before = values_of(prefix.registry())
    res = probe_run(prefix, probe, "install-shell.txt", installer, "-install", "-silent", "-with-filter",
                    "-with-preview")
    check(res["exit"] == "0", f"with filter and previewer: installed (got {res['exit']})")
    reg = prefix.registry()
    filter_dll = reg.get("Software\\Classes\\CLSID\\{5F06B26D-240E-49D9-B64A-E488E53F1C9F}\\InProcServer32", {})
    preview = reg.get("Software\\Classes\\.pdf\\shellex\\{8895b1c6-b41f-4c1c-a562-0d564250836f}", {})
    check(filter_dll.get("@") == install_win + "\\TessaryFilter.dll"
          and reg.get("Software\\Classes\\.pdf\\PersistentHandler", {}).get("@")
          == "{D5E5EE14-F419-4E3F-9363-A03840778BCF}", f"the search filter registered ({filter_dll})")
    check(preview.get("@") == "{380DCA93-A82B-4C17-8107-643B5C1C9FD8}", f"the previewer registered ({preview})")
    installed = values_of(reg)
    exe = os.path.join(install, "Tessary.exe")

    # with -log, the window's periodic check of what holds the installation
    # is waited for in the log (it comes every 10 seconds)
    remove_uninstall_log(prefix)
    log_win = prefix.profile_win + "\\Temp\\tessary-install-log.txt"
    res = drive(prefix, probe, "uninst-escape.txt",
                ["read", f"shotcolour={GREETING_BLUE:06x},uninstaller.bmp", f"logged={log_win}|CheckInstallUninstallPossible(", "escape", "gone"],
                exe, "-uninstall", "-log")
    checks = [line for line in uninstall_log(prefix).splitlines() if line.startswith("CheckInstallUninstallPossible(")]
    check(said(res, f"logged={log_win}|CheckInstallUninstallPossible(")
          and checks and all(line == "CheckInstallUninstallPossible(silent=1)" for line in checks),
          f"uninstaller window: the periodic check runs silently, without a beep (logged {checks})")
    check(res["title"] == f"Tessary {VERSION} Uninstaller" and ctrl(res, "Uninstall Tessary") is not None,
          f"uninstaller window: its title and button (got {res['title']!r}, {res['ctrls']})")
    asked = message_pixels(prefix, "uninstaller.bmp", GREETING_BLUE)
    check(asked > 50, f"uninstaller window: the question is drawn ({asked} pixels)")
    check(said(res, "gone"), f"uninstaller window: Escape closes it (said {res['said']})")
    # the window's process re-registers after its window has gone
    wait_for(lambda: values_of(prefix.registry()) == installed, 30)
    after = values_of(prefix.registry())
    check(after == installed, f"Escape: nothing removed, filter and previewer registered again "
                              f"(missing {sorted(installed - after)[:6]}, added {sorted(after - installed)[:6]})")
    check(sorted(os.listdir(install)) == ["Tessary.exe", "libmupdf.dll"], "Escape: the files stay")

    res = probe_run(prefix, probe, "uninst-help.txt", exe, "-uninstall", "-h")
    check(res["exit"] == "0" and res["title"] == "Tessary Uninstaller Usage"
          and res["text"].startswith("uninstall.exe [/s][/d <path>]\n"),
          f"uninstaller help: its box (got {res['exit']} {res['title']!r} {res['text'][:40]!r})")

    res = probe_run(prefix, probe, "uninst-shell.txt", exe, "-uninstall", "-silent")
    check(res["exit"] == "0" and not os.path.exists(install), f"silent uninstall: removed (got {res['exit']})")
    left = values_left(prefix, before)
    check(not left, f"silent uninstall: filter and previewer unregistered too (left {sorted(left)[:8]})")


def run_extract_and_usage(prefix, viewer, probe):
    """-x extracts the program and its payload into the folder of -d and
    installs nothing; the installer's help is its usage."""
    installer = make_installer(prefix, viewer, probe, "Tessary-install-x", make_lzsa(LIBRARY_PAYLOAD))
    if not installer:
        return
    before = values_of(prefix.registry())
    res = probe_run(prefix, probe, "extract.txt", installer, "-x", "-d", "C:\\Extracted")
    folder = os.path.join(prefix.path, "drive_c", "Extracted")
    got = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
    check(res["exit"] == "0" and got == ["Tessary.exe", "libmupdf.dll"],
          f"-x: the files extracted (got {res['exit']}, {got})")
    check(values_of(prefix.registry()) == before, "-x: nothing registered")
    check(not os.path.exists(os.path.join(prefix.profile, "Desktop", "Tessary.lnk")), "-x: no shortcut")
    res = probe_run(prefix, probe, "usage.txt", installer, "-h")
    check(res["exit"] == "0" and res["title"] == "Tessary installer usage"
          and "-log\n    writes installation log to %TEMP%\\tessary-install-log.txt" in res["text"],
          f"-h: the installer's usage (got {res['exit']} {res['title']!r} {res['text']!r})")
    link = res["text"].rpartition("\n")[2]
    check(link.startswith('<a href="https://') and link.endswith('">Read more on website</a>'),
          f"-h: the usage links to the page on the installer's options (got {link!r})")


def message_pixels(prefix, name, colour, rows=40):
    """The pixels of the colour in the band below the middle of the window,
    where its messages are drawn, in the capture name the probe saved (kept
    for people to look at); 0 when there is none."""
    path = os.path.join(prefix.root, name)
    if not os.path.exists(path):
        return 0
    keep_screenshot(path)
    shot = read_bmp(path)
    return count_pixels(shot, (0, shot[1] // 2, shot[0], shot[1] // 2 + rows), lambda px: near(px, colour))


def keep_screenshot(path):
    """Keeps a capture in the working folder for people to look at, as the
    window tests keep theirs."""
    shutil.copy(path, "installer-" + os.path.basename(path))


def run_uninstall_without_installation(prefix, viewer, probe):
    """An installation that is no longer recorded leaves its registry
    entries behind: the uninstaller of any copy removes them, silently or
    from its window, removes no file, and ends with 0. Its shortcuts go when
    the program they lead to is gone (the folder deleted by hand), and stay
    while it is there."""
    installer = make_installer(prefix, viewer, probe, "Tessary-install-gone", make_lzsa(LIBRARY_PAYLOAD))
    if not installer:
        return
    install = os.path.join(prefix.profile, "AppData", "Local", "Tessary")
    links = [os.path.join(prefix.profile, "Desktop", "Tessary.lnk"),
             os.path.join(prefix.profile, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Tessary.lnk")]
    other, _ = fake_installation(prefix, viewer, "Portable")
    exe = os.path.join(other, "Tessary.exe")
    before = values_of(prefix.registry())

    # the entry names the folder the user deleted: silently
    res = probe_run(prefix, probe, "install-gone.txt", installer, "-install", "-silent")
    if check(res["exit"] == "0" and all(map(os.path.isfile, links)), "folder gone: installed"):
        shutil.rmtree(install)
        res = probe_run(prefix, probe, "uninst-gone.txt", exe, "-uninstall", "-silent")
        check(res["exit"] == "0", f"folder gone: uninstall ends with 0 (got {res['exit']})")
        left = values_left(prefix, before)
        check(not left, f"folder gone: no registry value of the installation left (left {sorted(left)[:8]})")
        check(not any(map(os.path.exists, links)), "folder gone: the shortcuts to the gone program removed")

    # no uninstall entry, the folder still there: from the window
    res = probe_run(prefix, probe, "install-unrecorded.txt", installer, "-install", "-silent")
    if check(res["exit"] == "0" and all(map(os.path.isfile, links)), "no entry: installed"):
        prefix.run("reg", "delete", UNINSTALL_KEY, "/f")
        files = sorted(os.listdir(install))
        res = drive(prefix, probe, "uninst-unrecorded.txt", ["press=Uninstall Tessary", "wait=Close"], exe,
                    "-uninstall")
        check(said(res, "wait=Close"), f"no entry: the uninstaller's window did its work (said {res['said']})")
        check(res["exit"] == "0", f"no entry: uninstall ends with 0 (got {res['exit']})")
        left = values_left(prefix, before)
        check(not left, f"no entry: no registry value of the installation left (left {sorted(left)[:8]})")
        check(all(map(os.path.isfile, links)), "no entry: the shortcuts to a program still there stay")
        check(os.path.isdir(install) and sorted(os.listdir(install)) == files, "no entry: no file removed")
        shutil.rmtree(install, ignore_errors=True)
        for link in links:
            if os.path.exists(link):
                os.remove(link)
    check(sorted(os.listdir(other)) == ["Tessary.exe"], "the copy that uninstalled is untouched")


def run_settings_and_folder_option(prefix, viewer, probe):
    """The installation takes the user's settings from the roaming folder
    into the local one, never over a local file; the uninstaller keeps them
    and takes its folder from the uninstall entry, whatever -d says."""
    installer = make_installer(prefix, viewer, probe, "Tessary-install-settings", make_lzsa(LIBRARY_PAYLOAD))
    if not installer:
        return
    roaming = os.path.join(prefix.profile, "AppData", "Roaming", "Tessary")
    install = os.path.join(prefix.profile, "AppData", "Local", "Tessary")
    os.makedirs(roaming, exist_ok=True)
    with open(os.path.join(roaming, "Tessary-settings.txt"), "w") as f:
        f.write("UiLanguage = de\n")
    res = probe_run(prefix, probe, "install-settings.txt", installer, "-install", "-silent")
    local_settings = os.path.join(install, "Tessary-settings.txt")
    check(res["exit"] == "0" and os.path.isfile(local_settings)
          and open(local_settings).read() == "UiLanguage = de\n", "the roaming settings copied to the local folder")
    with open(local_settings, "w") as f:
        f.write("UiLanguage = fr\n")
    res = probe_run(prefix, probe, "install-settings2.txt", installer, "-install", "-silent")
    check(res["exit"] == "0" and open(local_settings).read() == "UiLanguage = fr\n",
          "installed again: the local settings are not overwritten")

    other, other_win = fake_installation(prefix, viewer, "NotThisOne")
    res = probe_run(prefix, probe, "uninst-d.txt", os.path.join(install, "Tessary.exe"), "-uninstall", "-silent",
                    "-d", other_win)
    check(res["exit"] == "0", f"uninstall with -d: exit code 0 (got {res['exit']})")
    check(sorted(os.listdir(other)) == ["Tessary.exe"], "uninstall with -d: the folder of -d untouched")
    left = sorted(os.listdir(install)) if os.path.isdir(install) else None
    check(left == ["Tessary-settings.txt"], f"uninstall: the installation removed, the settings kept (left {left})")
    shutil.rmtree(install, ignore_errors=True)
    shutil.rmtree(roaming, ignore_errors=True)


def run_held_in_window(prefix, viewer, probe):
    """A viewer running from the installation holds it: the installer's and
    the uninstaller's windows ask to close it, in the failure colour, and go
    on once it is closed."""
    installer = make_installer(prefix, viewer, probe, "Tessary-install-held", make_lzsa(LIBRARY_PAYLOAD))
    if not installer:
        return
    install = os.path.join(prefix.profile, "AppData", "Local", "Tessary")
    res = probe_run(prefix, probe, "install-held.txt", installer, "-install", "-silent")
    if not check(res["exit"] == "0", "held: installed"):
        return
    exe = os.path.join(install, "Tessary.exe")
    for name, program, args, button, then in (
            ("installer", installer, ["-install"], "Install Tessary", "Start Tessary"),
            ("uninstaller", exe, ["-uninstall"], "Uninstall Tessary", "Close")):
        viewer_proc = start_viewer(prefix, exe, "held-" + name)
        try:
            if not check(viewer_proc is not None, f"{name}: the installed viewer runs"):
                continue
            res = drive(prefix, probe, f"held-{name}.txt",
                        [f"press={button}", "read", f"shotcolour={TITLE_RED:06x},held-{name}.bmp",
                         "found=TESSARY_FRAME", f"press={button}", f"wait={then}"], program, *args)
            held = ctrl(res, button, 0)
            check(held is not None and held[3], f"{name}: the button stays, enabled, while the viewer runs ({held})")
            asked = message_pixels(prefix, f"held-{name}.bmp", TITLE_RED)
            check(asked > 50, f"{name}: it asks to close the viewer, in the failure colour ({asked} pixels)")
            check(said(res, f"wait={then}"), f"{name}: once the viewer is closed it goes on (said {res['said']})")
        finally:
            if viewer_proc and viewer_proc.poll() is None:
                viewer_proc.terminate()
                viewer_proc.wait()
    check(not os.path.exists(install), "held: uninstalled at last")


def reg_value(prefix, key, name):
    """A value's data as reg.exe shows it, or None."""
    r = prefix.run("reg", "query", key, "/v", name, check_rc=False)
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[0] == name:
            return parts[2]
    return None


def run_install_for_all_users(prefix, viewer, probe):
    """-all-users installs into Program Files with the machine's entries and
    the common shortcuts; the installed program's uninstaller, started
    without -all-users, finds that installation and removes it all. (Wine
    always runs elevated: the restart that asks for elevation is not seen.)"""
    installer = make_installer(prefix, viewer, probe, "Tessary-install-all", make_lzsa(LIBRARY_PAYLOAD))
    if not installer:
        return
    folder = os.path.join(prefix.path, "drive_c", "Program Files", "Tessary")
    links = [os.path.join(prefix.path, "drive_c", "users", "Public", "Desktop", "Tessary.lnk"),
             os.path.join(prefix.path, "drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu", "Tessary.lnk")]
    machine_key = UNINSTALL_KEY.replace("HKCU", "HKLM")
    res = probe_run(prefix, probe, "install-all.txt", installer, "-install", "-silent", "-all-users")
    check(res["exit"] == "0", f"all users: exit code 0 (got {res['exit']})")
    got = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
    check(got == ["Tessary.exe", "libmupdf.dll"], f"all users: the files in Program Files (got {got})")
    command = reg_value(prefix, machine_key, "UninstallString")
    check(command == '"C:\\Program Files\\Tessary\\Tessary.exe" -uninstall -all-users',
          f"all users: the machine's uninstall entry (got {command!r})")
    check(prefix.run("reg", "query", "HKLM\\Software\\Classes\\Tessary.pdf", check_rc=False).returncode == 0,
          "all users: the machine's file associations")
    check(not has_uninstall_key(prefix), "all users: no entry of the user's")
    check(all(map(os.path.isfile, links)), "all users: the common shortcuts")
    res = probe_run(prefix, probe, "uninstall-all.txt", os.path.join(folder, "Tessary.exe"), "-uninstall", "-silent")
    check(res["exit"] == "0", f"all users, uninstalled: exit code 0 (got {res['exit']})")
    check(not os.path.exists(folder), "all users, uninstalled: the folder is gone")
    check(prefix.run("reg", "query", machine_key, check_rc=False).returncode != 0
          and prefix.run("reg", "query", "HKLM\\Software\\Classes\\Tessary.pdf", check_rc=False).returncode != 0,
          "all users, uninstalled: the machine's entries are gone")
    check(not any(map(os.path.exists, links)), "all users, uninstalled: the common shortcuts are gone")


# What an installation leaves on purpose: the PDF MIME type, which other
# programs share.
KEPT_AFTER_UNINSTALL = {
    "Software\\Classes\\.pdf": {"Content Type"},
    "Software\\Classes\\MIME\\Database\\Content Type\\application/pdf": {"Extension"},
}


# Wine keeps these only while its server runs: they come and go with it,
# whatever the program under test does
VOLATILE_KEY_PREFIX = "Software\\Wine\\Temporary System Parameters"


def values_of(reg):
    return {(k, n) for k, vals in reg.items() for n in vals if not k.startswith(VOLATILE_KEY_PREFIX)}


def make_installer(prefix, viewer, probe, name, payload):
    """A copy of the program carrying the payload bytes; its path, or None."""
    payload_path = os.path.join(prefix.root, name + ".lzsa")
    with open(payload_path, "wb") as f:
        f.write(payload)
    installer = os.path.join(prefix.root, name + ".exe")
    shutil.copy(viewer, installer)
    r = prefix.run(probe, "payload", win_path(installer), win_path(payload_path), check_rc=False)
    return installer if check(r.returncode == 0, f"payload added to a copy of the program ({name})") else None


# a payload of the files an installation puts beside the executable
LIBRARY_PAYLOAD = [("libmupdf.dll", b"stands in for the library " * 50, 0)]


def values_left(prefix, before):
    """The values of HKCU\\Software an installation added to before and its
    removal left, but for those it keeps on purpose."""
    return {(k, n) for k, n in values_of(prefix.registry()) - before if n not in KEPT_AFTER_UNINSTALL.get(k, set())}


# What an installation registers on each Windows it meets (the prefix's
# Windows version stands in for it): (Wine's name of the version, the uninstall
# entry's "DisplayName", whether the program offers itself among the default
# programs)
WINDOWS_VERSIONS = [
    ("winxp64", f"Tessary {VERSION}", False),
    ("win7", "Tessary", False),
    ("win10", "Tessary", True),
]
CAPABILITIES_KEY = "Software\\Tessary\\Capabilities"


def run_windows_versions(prefix, viewer, probe):
    """Before Vista the entry's name carries the version; from Windows 10 on
    the program registers itself as a default-program candidate with every
    extension it opens; both go with the uninstallation."""
    installer = make_installer(prefix, viewer, probe, "Tessary-install-versions", make_lzsa(LIBRARY_PAYLOAD))
    if not installer:
        return
    exe = os.path.join(prefix.profile, "AppData", "Local", "Tessary", "Tessary.exe")
    before = None
    try:
        for version, name, candidate in WINDOWS_VERSIONS:
            prefix.run("reg", "add", "HKCU\\Software\\Wine", "/v", "Version", "/d", version, "/f")
            # (the version's own value is the prefix's, not the installation's)
            before = before or values_of(prefix.registry())
            res = probe_run(prefix, probe, f"install-{version}.txt", installer, "-install", "-silent")
            if not check(res["exit"] == "0", f"{version}: installed (got {res['exit']})"):
                continue
            reg = prefix.registry()
            got = reg.get(UNINSTALL_KEY.removeprefix("HKCU\\"), {}).get("DisplayName")
            check(got == name, f"{version}: DisplayName {name!r} (got {got!r})")
            caps = reg.get(CAPABILITIES_KEY, {})
            assoc = reg.get(CAPABILITIES_KEY + "\\FileAssociations", {})
            registered = reg.get("Software\\RegisteredApplications", {}).get("Tessary")
            if candidate:
                check(caps.get("ApplicationName") == "Tessary Reader"
                      and caps.get("ApplicationDescription") == "Tessary is a PDF reader."
                      and len(assoc) == 30 and assoc.get(".pdf") == "Tessary.pdf" and assoc.get(".webp") == "Tessary.webp"
                      and registered == "SOFTWARE\\Tessary\\Capabilities",
                      f"{version}: a default-program candidate (got {caps}, {len(assoc)} extensions, {registered!r})")
            else:
                check(not caps and not assoc and registered is None,
                      f"{version}: no default-program registration (got {caps}, {assoc}, {registered!r})")
            res = probe_run(prefix, probe, f"uninstall-{version}.txt", exe, "-uninstall", "-silent")
            left = values_left(prefix, before)
            check(res["exit"] == "0" and not left, f"{version}: uninstalled, nothing left (left {sorted(left)[:8]})")
    finally:
        prefix.run("reg", "delete", "HKCU\\Software\\Wine", "/v", "Version", "/f", check_rc=False)


def run_payload_round_trip(prefix, viewer, probe):
    installer = make_installer(prefix, viewer, probe, "Tessary-install",
                               make_lzsa(LIBRARY_PAYLOAD + [("readme.txt", b"read me", 0xFF),
                                                            ("..\\escape.txt", b"must not leave the folder", 0xFF)]))
    if not installer:
        return
    local = os.path.join(prefix.profile, "AppData", "Local")
    install = os.path.join(local, "Tessary")
    desktop = os.path.join(prefix.profile, "Desktop", "Tessary.lnk")
    programs = os.path.join(prefix.profile, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                            "Tessary.lnk")
    before = values_of(prefix.registry())

    # The window opens with the options; closing it installs nothing.
    res = probe_run(prefix, probe, "window.txt", installer, "-install")
    check(res["class"] == "TESSARY_PDF_INSTALLER_FRAME" and res["title"] == f"Tessary {VERSION} Installer",
          f"installer window shown (got {res['class']!r} {res['title']!r})")
    check(res["exit"] == "0", f"installer window closed: exit code 0 (got {res['exit']})")
    left = sorted(os.listdir(install)) if os.path.isdir(install) else None
    check(not os.path.exists(install), f"installer window closed: nothing installed (found {left})")

    remove_uninstall_log(prefix)
    res = probe_run(prefix, probe, "install.txt", installer, "-install", "-silent", "-log")
    check(res["exit"] == "0", f"payload install: exit code 0 (got {res['exit']})")
    log = [os.path.relpath(p, prefix.profile) for p in uninstall_log_paths(prefix)]
    check(log == [os.path.join("Temp", "tessary-install-log.txt")]
          and uninstall_log(prefix).startswith("------------- Starting Tessary installation"),
          f"payload install: -log writes the log to the temporary folder (got {log})")
    got = sorted(os.listdir(install)) if os.path.isdir(install) else []
    check(got == ["Tessary.exe", "libmupdf.dll", "readme.txt"], f"payload install: the files (got {got})")
    check(not os.path.exists(os.path.join(local, "escape.txt")), "payload install: no entry written outside")
    check(os.path.isfile(desktop) and os.path.isfile(programs), "payload install: both shortcuts")
    reg = prefix.registry()
    entry = reg.get("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessary", {})
    loc = entry.get("InstallLocation")
    check(loc == prefix.profile_win + "\\AppData\\Local\\Tessary", f"payload install: InstallLocation (got {loc!r})")
    today = {time.strftime("%Y%m%d", time.gmtime(time.time() + d)) for d in (-60, 0)}
    check(entry.get("InstallDate") in today, f"payload install: InstallDate today (got {entry.get('InstallDate')!r})")

    res = probe_run(prefix, probe, "uninstall.txt", os.path.join(install, "Tessary.exe"), "-uninstall", "-silent")
    check(res["exit"] == "0", f"payload uninstall: exit code 0 (got {res['exit']})")
    check(not os.path.exists(install), "payload uninstall: the folder is gone")
    check(not os.path.exists(desktop) and not os.path.exists(programs), "payload uninstall: shortcuts gone")
    added = values_left(prefix, before)
    removed = before - values_of(prefix.registry())
    check(not added, f"payload uninstall: no registry value left (left {sorted(added)[:10]})")
    check(not removed, f"payload uninstall: no other value removed ({sorted(removed)[:10]})")
    # the extensions' association lists that held only ours stay, empty,
    # and so do the extensions' keys: others may own them
    reg = prefix.registry()
    lists = {ext: reg.get(f"Software\\Classes\\{ext}\\OpenWithProgids") for ext in (".epub", ".cbz", ".jpg")}
    check(all(v == {} for v in lists.values()),
          f"payload uninstall: the extensions' association lists stay, empty (got {lists})")

    # The uninstaller's window, its button clicked, removes as much: its
    # work runs on a thread of its own, which resolves the shortcuts too.
    res = probe_run(prefix, probe, "install2.txt", installer, "-install", "-silent")
    if not check(os.path.isfile(desktop) and os.path.isfile(programs), "installed again: both shortcuts"):
        return
    res = probe_run(prefix, probe, "uninstall-window.txt", os.path.join(install, "Tessary.exe"), "-uninstall",
                    click=True)
    clicked = res.get("clicked") == "Uninstall Tessary" and res.get("then") == "Close"
    check(clicked, f"uninstaller window: its button clicked, then Close (got {res.get('clicked')!r}, "
                   f"{res.get('then')!r}; the window's process ended: {res.get('ended') or 'no'})"
                   + ("" if clicked else f"; Wine said {res['stderr']!r}"))
    check(not os.path.exists(desktop) and not os.path.exists(programs), "uninstaller window: shortcuts gone")


# The groups of checks, each one ctest entry; the order within a group is
# the order the checks run in.
GROUPS = {
    "unit": lambda prefix, a: run_unit_tests(prefix, a.tests, a.probe, a.reg_server),
    "payload": lambda prefix, a: (run_no_payload(prefix, a.viewer, a.probe),
                                  run_payload_round_trip(prefix, a.viewer, a.probe),
                                  run_install_for_all_users(prefix, a.viewer, a.probe),
                                  run_windows_versions(prefix, a.viewer, a.probe)),
    "processes": lambda prefix, a: (run_module_holder(prefix, a.viewer, a.probe, a.reg_server),
                                    run_viewers_at_uninstall(prefix, a.viewer, a.probe),
                                    run_held_in_window(prefix, a.viewer, a.probe)),
    "refusals": lambda prefix, a: run_uninstall_refusals(prefix, a.viewer, a.probe),
    "window": lambda prefix, a: (run_installer_window_look(prefix, a.viewer, a.probe),
                                 run_installer_window_use(prefix, a.viewer, a.probe),
                                 run_installer_log(prefix, a.viewer, a.probe)),
    "uninstaller": lambda prefix, a: (run_uninstaller_window(prefix, a.viewer, a.probe),
                                      run_extract_and_usage(prefix, a.viewer, a.probe),
                                      run_installer_failures(prefix, a.viewer, a.probe)),
    "removal": lambda prefix, a: (run_uninstall_removal(prefix, a.viewer, a.probe),
                                  run_uninstall_without_installation(prefix, a.viewer, a.probe),
                                  run_settings_and_folder_option(prefix, a.viewer, a.probe)),
}


class Programs:
    def __init__(self, paths):
        self.tests, self.viewer, self.probe, self.reg_server = (os.path.abspath(p) for p in paths)


def main():
    if len(sys.argv) != 6 or (sys.argv[1] not in GROUPS and sys.argv[1] != "all"):
        print(__doc__)
        print("groups: " + ", ".join(GROUPS))
        return 2
    group = sys.argv[1]
    programs = Programs(sys.argv[2:])
    root = tempfile.mkdtemp(prefix="tessary-install-")
    prefix = Prefix(root)
    xvfb, prefix.env["DISPLAY"] = private_screen(prefix)
    try:
        if not check(prefix.env["DISPLAY"] != "", "private Xvfb screen started"):
            return 1
        if not check(prefix.create(), "throwaway Wine prefix created"):
            return 1
        for name, run in GROUPS.items():
            if group in (name, "all"):
                run(prefix, programs)
    finally:
        prefix.kill()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)
    print(f"install_tests {group}: " + ("FAILED (%d)" % len(failures) if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
