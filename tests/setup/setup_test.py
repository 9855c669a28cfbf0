#!/usr/bin/env python3
"""Runs TessarySetup.exe under Wine in a throwaway prefix and checks what it
leaves behind: the final box (read back and dismissed by setup_probe.exe),
the copied files, the shortcuts and the registry entries.

Usage: setup_test.py [GROUP] TessarySetup.exe Tessary.exe setup_probe.exe
GROUP is one of the independent chains of checks, each in a prefix of its
own so that ctest runs them side by side: refusals (nothing is installed),
install (installs, in use, again, without a desktop), uninstall. Without
it, every chain runs, one after the other in the same prefix.
Prints PASS or FAIL lines and exits non-zero when any check fails.
"""
import getpass
import os
import shutil
import subprocess
import sys
import tempfile
import time

# The setup program finds its own folder by its module path, also when the
# path holds blanks and characters outside ASCII.
SOURCE_FOLDER = "下载 folder"

# how long the prefix's wineserver stays once its last process ended
SERVER_LINGER_SECS = 120

SUCCESS_TEMPLATE = (
    "安装完成！\n\n"
    "安装位置：\n{folder}\n\n"
    "桌面和开始菜单已创建「Tessary」快捷方式。\n\n"
    "渲染质量三档：\n"
    "  Ctrl+Shift+1  极速\n"
    "  Ctrl+Shift+2  标准（推荐）\n"
    "  Ctrl+Shift+3  精细\n\n"
    "设为默认 PDF 程序：\n"
    "  设置 → 应用 → 默认应用，搜「Tessary」，\n"
    "  把 .pdf 关联到它。（已注册，列表里能直接看到）\n\n"
    "卸载：在「设置 → 应用 → 已安装的应用」里卸载 Tessary，\n"
    "或运行：\n  \"{folder}\\Tessary.exe\" -uninstall\n"
    "它会一并删除文件、快捷方式和注册表项。"
)
COPY_FAILURE_TEMPLATE = (
    "安装失败：有 1 个文件无法复制。\n\n"
    "首个失败文件：Tessary.exe\n\n"
    "可能原因：\n"
    "  1. 目标文件正在被使用（请先关闭已运行的阅读器）\n"
    "  2. 磁盘空间不足\n"
    "  3. 安全软件阻止写入\n\n"
    "安装目录：\n{folder}"
)
FOLDER_FAILURE_TEMPLATE = "无法创建安装目录：\n{folder}\n\n请确认该磁盘存在且可写入。"
# where the viewer goes when the local application-data folder is unknown
FIXED_FOLDER = "D:\\Tools\\Tessary"


def program_version():
    """The version the viewer's sources name in their one place for it."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "core", "TessaryVersion.h")
    with open(header, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#define TESSARY_VERSION "):
                return line.split('"')[1]
    raise RuntimeError("no version in " + header)


VERSION = program_version()
SUCCESS_TITLE = "Tessary v" + VERSION
FAILURE_TITLE = "Tessary 安装失败"

failures = []
STARTED = time.monotonic()


def check(cond, what):
    # the time since the start tells where a slow run spent it
    print(f"{time.monotonic() - STARTED:6.1f} s " + ("PASS " if cond else "FAIL ") + what, flush=True)
    if not cond:
        failures.append(what)
    return cond


def win_path(host_path):
    return "Z:" + os.path.abspath(host_path).replace("/", "\\")


class Prefix:
    """A throwaway Wine prefix with its own wineserver, HOME and XDG folders:
    the one tools/wine-test.sh made for this entry (it names it in
    TESSARY_DRIVER_PREFIX), or one made here below root."""

    def __init__(self, root):
        self.root = root
        self.given = os.environ.get("TESSARY_DRIVER_PREFIX")
        self.path = self.given or os.path.join(root, "prefix")
        home = os.path.join(root, "home")
        os.makedirs(home)
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": self.path,
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
            "LANG": os.environ.get("LANG_OVERRIDE", "C.UTF-8"),
        })
        self.env.pop("LC_ALL", None)
        self.user = getpass.getuser()
        self.profile = os.path.join(self.path, "drive_c", "users", self.user)
        self.profile_win = "C:\\users\\" + self.user

    def run(self, *args, check_rc=True):
        # The output goes to files, not pipes: a Wine process the program
        # starts (the desktop of its first window) inherits them and lives on
        # with the prefix, and a pipe would wait for it to end.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            rc = subprocess.run(["wine", *args], env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=err).returncode
            out.seek(0)
            err.seek(0)
            r = subprocess.CompletedProcess(args, rc, out.read(), err.read())
        if check_rc and r.returncode != 0:
            print(f"wine {' '.join(args)} failed: {r.returncode} {r.stderr[-500:]!r}")
        return r

    def create(self):
        # One wineserver for the whole run, started before anything else and
        # ended by kill(). Left to itself, the server exits a few seconds
        # after each step's last process and the next step starts another:
        # on a busy machine a step then meets a server that is still going
        # away, with the files of the step before still held, or loses its
        # connection to it and dies. It lingers long past any pause between
        # two steps, yet goes by itself should the driver be killed.
        subprocess.run(["wineserver", f"-p{SERVER_LINGER_SECS}"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.given:
            return self.own_user_folders()
        r = subprocess.run(["wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Unmanaged windows: without a window manager Wine otherwise waits
        # for every box that goes away.
        self.run("reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/t", "REG_SZ",
                 "/d", "N", "/f")
        return r.returncode == 0

    def own_user_folders(self):
        """The given prefix is a copy of a template whose user folders
        (Desktop, Documents, ...) are links to the home it was made in: the
        programs under test write shortcuts there, so each becomes a folder
        of the prefix's own."""
        if not os.path.isdir(self.profile):
            return False
        for name in os.listdir(self.profile):
            folder = os.path.join(self.profile, name)
            if os.path.islink(folder):
                os.remove(folder)
                os.makedirs(folder)
        return True

    def kill(self):
        """Ends every process of the prefix and its server, and waits for them."""
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def registry(self):
        """HKCU\\Software as {key: {value name or "@": value}}."""
        out = os.path.join(self.root, "software.reg")
        self.run("reg", "export", "HKCU\\Software", win_path(out), "/y")
        with open(out, "rb") as f:
            text = f.read().decode("utf-16")
        keys, cur = {}, None
        for line in text.splitlines():
            if line.startswith("[") and line.endswith("]"):
                cur = keys.setdefault(line[1:-1].removeprefix("HKEY_CURRENT_USER\\"), {})
            elif cur is not None and "=" in line and (line.startswith('"') or line.startswith("@")):
                name, value = split_reg_line(line)
                cur[name] = value
        return keys


def split_reg_line(line):
    if line.startswith("@="):
        name, rest = "@", line[2:]
    else:
        i, buf = 1, []
        while line[i] != '"':
            if line[i] == "\\":
                i += 1
            buf.append(line[i])
            i += 1
        name, rest = "".join(buf), line[i + 2:]
    if rest.startswith('"') and rest.endswith('"'):
        rest = rest[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    return name, rest


def run_setup(prefix, probe, setup, out_name, hold=None, volatile=None):
    out = os.path.join(prefix.root, out_name)
    args = [probe, win_path(setup), win_path(out)]
    if hold:
        args += ["--hold", hold]
    if volatile:
        args += ["--volatile", volatile]
    prefix.run(*args)
    result = {"exit": None, "title": None, "text": None}
    if not os.path.exists(out):
        return result
    with open(out, encoding="utf-8") as f:
        data = f.read()
    head, _, text = data.partition("\ntext=")
    for line in head.splitlines():
        k, _, v = line.partition("=")
        result[k] = v
    result["text"] = text[:-1] if text.endswith("\n") else text
    return result


def check_box(res, exit_code, icon, title, text, what):
    check(res["exit"] == str(exit_code), f"{what}: exit code {exit_code} (got {res['exit']})")
    check(res.get("icon") == icon, f"{what}: {icon} icon (got {res.get('icon')})")
    check(res["title"] == title, f"{what}: box title {title!r} (got {res['title']!r})")
    if not check(res["text"] == text, f"{what}: box text"):
        print("  expected:", repr(text))
        print("  got:     ", repr(res["text"]))


def make_source(root, name, setup_exe, viewer, readme=None):
    folder = os.path.join(root, name)
    os.makedirs(folder)
    setup_copy = os.path.join(folder, "TessarySetup.exe")
    shutil.copy(setup_exe, setup_copy)
    if viewer:
        shutil.copy(viewer, os.path.join(folder, "Tessary.exe"))
    if readme is not None:
        with open(os.path.join(folder, "README.txt"), "w", encoding="utf-8") as f:
            f.write(readme)
    return folder, setup_copy


def same_file(a, b):
    if not (os.path.isfile(a) and os.path.isfile(b)):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def link_points_to(link, target_win):
    if not os.path.isfile(link):
        return False
    with open(link, "rb") as f:
        data = f.read()
    return target_win.encode("utf-16-le") in data or target_win.encode("ascii", "replace") in data


def link_holds(link, text):
    """The shortcut file holds text (its description, say) in UTF-16."""
    with open(link, "rb") as f:
        return text.encode("utf-16-le") in f.read()


def start_xvfb():
    """Starts Xvfb on a display it picks itself; returns (process, ":n"),
    (None, "") when it does not come up. Entries that start together never
    pick the same display: the server takes the first free one and names it."""
    rfd, wfd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            pass_fds=(wfd,))
    os.close(wfd)
    with os.fdopen(rfd) as numbers:
        # the number comes once the screen is ready; end of file when Xvfb died
        n = numbers.readline().strip()
    if not n or proc.poll() is not None:
        proc.kill()
        proc.wait()
        return None, ""
    return proc, ":" + n


def private_screen(prefix):
    """The screen of this run: wine-test.sh's, which came with the given
    prefix, or one started here. (process to end or None, display)."""
    if prefix.given and os.environ.get("DISPLAY"):
        return None, os.environ["DISPLAY"]
    return start_xvfb()


GROUPS = ("refusals", "install", "uninstall")


def main():
    args = sys.argv[1:]
    groups = GROUPS
    if len(args) == 4 and args[0] in GROUPS:
        groups = (args.pop(0),)
    if len(args) != 3:
        print(__doc__)
        return 2
    setup_exe, viewer, probe = (os.path.abspath(p) for p in args)
    root = tempfile.mkdtemp(prefix="tessary-setup-")
    prefix = Prefix(root)
    # A screen of its own: the box's icon is read from the screen, where
    # windows of tests running meanwhile must not cover it.
    xvfb, prefix.env["DISPLAY"] = private_screen(prefix)
    try:
        if not check(prefix.env["DISPLAY"] != "", "private Xvfb screen started"):
            return 1
        if not check(prefix.create(), "throwaway Wine prefix created"):
            return 1
        places = Places(prefix)
        for group in groups:
            {"refusals": check_refusals, "install": check_installs, "uninstall": check_uninstall}[group](
                prefix, places, setup_exe, viewer, probe)
    finally:
        prefix.kill()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)
    name = "setup_tests" + ("" if len(groups) > 1 else "_" + groups[0])
    print(name + ": " + ("FAILED (%d)" % len(failures) if failures else "passed"))
    return 1 if failures else 0


class Places:
    """Where the setup program installs, in the prefix and as Windows paths."""

    def __init__(self, prefix):
        self.install = os.path.join(prefix.profile, "AppData", "Local", "Tessary")
        self.install_win = prefix.profile_win + "\\AppData\\Local\\Tessary"
        self.exe_win = self.install_win + "\\Tessary.exe"
        self.desktop = os.path.join(prefix.profile, "Desktop")
        programs = os.path.join(prefix.profile, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                "Programs")
        self.links = [os.path.join(self.desktop, "Tessary.lnk"), os.path.join(programs, "Tessary.lnk")]


def check_refusals(prefix, places, setup_exe, viewer, probe):
    """What is refused installs nothing."""
    install, install_win, links = places.install, places.install_win, places.links
    # A file where the installation folder belongs is no folder to install into.
    with open(install, "w") as f:
        f.write("in the way")
    _, setup = make_source(prefix.root, "src-blocked", setup_exe, viewer)
    res = run_setup(prefix, probe, setup, "blocked.txt")
    check_box(res, 1, "error", FAILURE_TITLE, FOLDER_FAILURE_TEMPLATE.format(folder=install_win), "file in the way")
    check(os.path.isfile(install), "file in the way: left as it was")
    os.remove(install)

    # Without Tessary.exe beside it nothing is installed.
    _, setup = make_source(prefix.root, "src-noviewer", setup_exe, None, readme="readme")
    res = run_setup(prefix, probe, setup, "noviewer.txt")
    check_box(res, 1, "error", FAILURE_TITLE, COPY_FAILURE_TEMPLATE.format(folder=install_win), "no Tessary.exe")
    reg = prefix.registry()
    check("Software\\Classes\\Tessary.Document" not in reg, "no Tessary.exe: no registry entry")
    check(not any(os.path.exists(l) for l in links), "no Tessary.exe: no shortcut")

    check_fixed_folder(prefix, setup_exe, viewer, probe)


def check_fixed_folder(prefix, setup_exe, viewer, probe):
    """When the system cannot name the local application-data folder (here
    it is gone), the fixed folder is tried: without a drive D: the box names
    it; with one, the viewer lands there."""
    local = os.path.join(prefix.profile, "AppData", "Local")
    drive_d = os.path.join(prefix.path, "dosdevices", "d:")
    if os.path.lexists(drive_d):
        os.remove(drive_d)
    _, setup = make_source(prefix.root, "src-nolocal", setup_exe, viewer)
    os.rename(local, local + ".away")
    try:
        res = run_setup(prefix, probe, setup, "nolocal.txt")
        check_box(res, 1, "error", FAILURE_TITLE, FOLDER_FAILURE_TEMPLATE.format(folder=FIXED_FOLDER),
                  "no local application-data folder, no drive D:")
        os.symlink(os.path.join(prefix.root, "drive-d"), drive_d)
        os.makedirs(os.path.join(prefix.root, "drive-d"))
        res = run_setup(prefix, probe, setup, "nolocal-d.txt")
        check_box(res, 0, "information", SUCCESS_TITLE, SUCCESS_TEMPLATE.format(folder=FIXED_FOLDER),
                  "no local application-data folder, a drive D:")
        installed = os.path.join(prefix.root, "drive-d", "Tools", "Tessary", "Tessary.exe")
        check(same_file(os.path.join(prefix.root, "src-nolocal", "Tessary.exe"), installed),
              "no local application-data folder: installed into the fixed folder")
    finally:
        os.rename(local + ".away", local)
        if os.path.lexists(drive_d):
            os.remove(drive_d)


def check_installs(prefix, places, setup_exe, viewer, probe):
    """An installation, one refused while the viewer runs, one over it, and
    one without a desktop folder."""
    install, install_win, exe_win = places.install, places.install_win, places.exe_win
    desktop, links = places.desktop, places.links
    # Without a README.txt beside it the installation completes without its copy.
    _, setup = make_source(prefix.root, "src-noreadme", setup_exe, viewer)
    res = run_setup(prefix, probe, setup, "noreadme.txt")
    check_box(res, 0, "information", SUCCESS_TITLE, SUCCESS_TEMPLATE.format(folder=install_win), "no README.txt")
    check(os.listdir(install) == ["Tessary.exe"], f"no README.txt: Tessary.exe alone (got {os.listdir(install)})")

    # The normal installation.
    src, setup = make_source(prefix.root, SOURCE_FOLDER, setup_exe, viewer, readme="第一版\n")

    def check_installed(what):
        check(same_file(os.path.join(src, "Tessary.exe"), os.path.join(install, "Tessary.exe")),
              f"{what}: Tessary.exe copied")
        check(same_file(os.path.join(src, "README.txt"), os.path.join(install, "使用说明.txt")),
              f"{what}: README.txt copied as 使用说明.txt")
        check(sorted(os.listdir(install)) == sorted(["Tessary.exe", "使用说明.txt"]),
              f"{what}: the folder holds just the two files")
        for link in links:
            check(link_points_to(link, exe_win) and link_holds(link, SUCCESS_TITLE),
                  f"{what}: shortcut {os.path.relpath(link, prefix.profile)} to the program, described")
        check_registry(prefix.registry(), exe_win, what)
    res = run_setup(prefix, probe, setup, "first.txt")
    check_box(res, 0, "information", SUCCESS_TITLE, SUCCESS_TEMPLATE.format(folder=install_win), "install")
    check_installed("install")

    # A running viewer holds its executable open: the copy fails.
    res = run_setup(prefix, probe, setup, "inuse.txt", hold=exe_win)
    check_box(res, 1, "error", FAILURE_TITLE, COPY_FAILURE_TEMPLATE.format(folder=install_win), "in use")

    # A second run overwrites the files and rewrites the same entries.
    with open(os.path.join(src, "README.txt"), "w", encoding="utf-8") as f:
        f.write("第二版\n")
    with open(os.path.join(src, "Tessary.exe"), "ab") as f:
        f.write(b"second")
    res = run_setup(prefix, probe, setup, "second.txt")
    check_box(res, 0, "information", SUCCESS_TITLE, SUCCESS_TEMPLATE.format(folder=install_win), "second run")
    check_installed("second run")

    # Without a desktop folder the shortcut is skipped (never put into the
    # drive root); a registry key that cannot be made is skipped too. The box
    # lists both with a warning; the installation stands.
    os.remove(links[0])
    if os.path.islink(desktop):
        os.remove(desktop)
    else:
        shutil.rmtree(desktop)
    prefix.run("reg", "delete", "HKCU\\Software\\RegisteredApplications", "/f")
    blocked = "Software\\Classes\\Applications\\Tessary.exe\\shell"
    res = run_setup(prefix, probe, setup, "nodesktop.txt", volatile=blocked)
    expected = (SUCCESS_TEMPLATE.format(folder=install_win) + "\n\n注意：以下项目未能完成：\n  桌面快捷方式"
                + "\n  注册表项 HKCU\\" + blocked + "\\open\\command")
    check_box(res, 0, "warning", SUCCESS_TITLE, expected, "no desktop folder, registry key refused")
    reg = prefix.registry()
    check(reg.get("Software\\RegisteredApplications", {}).get("Tessary")
          == "Software\\Classes\\Tessary.Document\\Capabilities", "registry key refused: later entries still written")
    drive_c = os.path.join(prefix.path, "drive_c")
    check(not os.path.exists(os.path.join(drive_c, "Tessary.lnk")), "no desktop folder: no link in C:\\")
    check(link_points_to(links[1], exe_win), "no desktop folder: start-menu shortcut made")


def setup_entries_left(reg):
    """The entries of the setup program still in the registry."""
    left = [k for k in ("Software\\Classes\\Tessary.Document", "Software\\Classes\\Applications\\Tessary.exe",
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessary") if k in reg]
    if "Tessary.Document" in reg.get("Software\\Classes\\.pdf\\OpenWithProgids", {}):
        left.append(".pdf OpenWithProgids Tessary.Document")
    if "Tessary" in reg.get("Software\\RegisteredApplications", {}):
        left.append("RegisteredApplications Tessary")
    return left


def check_uninstall(prefix, places, setup_exe, viewer, probe):
    """The installed viewer's "-uninstall" removes what the setup program
    made, and nothing of another program's or the user's."""
    install, links = places.install, places.links
    _, setup = make_source(prefix.root, SOURCE_FOLDER + " 2", setup_exe, viewer, readme="第三版\n")
    # another program's entries beside ours
    prefix.run("reg", "add", "HKCU\\Software\\Classes\\.pdf\\OpenWithProgids", "/v", "Other.Document",
               "/t", "REG_NONE", "/f")
    prefix.run("reg", "add", "HKCU\\Software\\RegisteredApplications", "/v", "Other", "/d", "x", "/f")
    res = run_setup(prefix, probe, setup, "reinstall.txt")
    check(res["exit"] == "0", "before uninstall: installed again")
    reg = prefix.registry()
    entry = reg.get("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessary", {})
    check(entry.get("DisplayVersion") == VERSION, "the uninstall entry has the version of the box title")

    r = prefix.run(os.path.join(install, "Tessary.exe"), "-uninstall", "-silent", check_rc=False)
    check(r.returncode == 0, f"uninstall: exit code 0 (got {r.returncode})")
    check(not os.path.exists(install), "uninstall: the folder that held only the installed files is gone")
    check(not any(os.path.exists(l) for l in links), "uninstall: shortcuts removed")
    reg = prefix.registry()
    left = setup_entries_left(reg)
    check(not left, f"uninstall: every registry entry of the setup removed (left: {left})")
    check("Other.Document" in reg.get("Software\\Classes\\.pdf\\OpenWithProgids", {}),
          "uninstall: another program's .pdf entry stays")
    check(reg.get("Software\\RegisteredApplications", {}).get("Other") == "x",
          "uninstall: another registered application stays")

    # a file of the user's in the folder keeps the folder, with that file only
    res = run_setup(prefix, probe, setup, "reinstall2.txt")
    with open(os.path.join(install, "notes.txt"), "w") as f:
        f.write("mine")
    r = prefix.run(os.path.join(install, "Tessary.exe"), "-uninstall", "-silent", check_rc=False)
    check(r.returncode == 0, f"uninstall with a user file: exit code 0 (got {r.returncode})")
    check(os.path.isdir(install) and os.listdir(install) == ["notes.txt"],
          "uninstall with a user file: only the user's file is left")


def check_registry(reg, exe_win, what):
    icon = exe_win + ",0"
    command = f'"{exe_win}" "%1"'
    doc = "Software\\Classes\\Tessary.Document"
    app = "Software\\Classes\\Applications\\Tessary.exe"
    expected = [
        (doc, "@", "Tessary 文档"),
        (doc + "\\DefaultIcon", "@", icon),
        (doc + "\\shell\\open\\command", "@", command),
        (doc + "\\Capabilities", "ApplicationName", "Tessary"),
        (doc + "\\Capabilities", "ApplicationDescription", "Tessary、快速的 PDF 阅读器"),
        (doc + "\\Capabilities\\FileAssociations", ".pdf", "Tessary.Document"),
        (app, "FriendlyAppName", "Tessary"),
        (app + "\\DefaultIcon", "@", icon),
        (app + "\\shell\\open\\command", "@", command),
        ("Software\\Classes\\.pdf\\OpenWithProgids", "Tessary.Document", "hex:"),
        ("Software\\RegisteredApplications", "Tessary", doc + "\\Capabilities"),
    ]
    bad = [(k, n, v, reg.get(k, {}).get(n)) for k, n, v in expected if reg.get(k, {}).get(n) != v]
    if not check(not bad, f"{what}: the eleven registry values"):
        for k, n, v, got in bad:
            print(f"  {k} [{n}]: expected {v!r}, got {got!r}")
    check("@" not in reg.get("Software\\Classes\\.pdf", {}), f"{what}: .pdf default value untouched")


if __name__ == "__main__":
    sys.exit(main())
