#!/usr/bin/env python3
"""Cold start and memory of quillora-desktop against its peers, same run.

  startup_memory.py cold_start   first paint of the boot document, against
                                 bench/wk_min (a bare WebKitGTK window over the
                                 same bundle); goal: ratio <= 1.2
  startup_memory.py memory       PSS of the process tree, against Chromium
                                 --app showing the same dist; goal: <= 0.8

Every run starts under its own dbus-run-session and xvfb-run with compositing
off and a fresh HOME and XDG directories. Afterwards every process the run
started is ended (the script is their subreaper, so daemons that left the
session, the keyring and the browser's crash handler, come back to it) and
its directory is removed. Measured, never asserted.
"""

import contextlib
import ctypes
import http.server
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.environ.get("RAVO_BENCH_BIN_DIR", os.path.join(REPO, "build", "bin"))
DIST = os.path.join(REPO, "web", "dist")
PROGRAM = os.path.join(BIN, "quillora-desktop")
PEER = os.path.join(BIN, "wk_min")

START_WARMUPS, START_RUNS = 3, 15
MEMORY_RUNS, MEMORY_DELAY_S, MEMORY_SAMPLES = 5, 8.0, 3


def fresh_env(root):
    home = os.path.join(root, "home")
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
        "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
        "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
        "NO_AT_BRIDGE": "1",
        "LANG": "C.UTF-8",
        "GDK_BACKEND": "x11",
    }
    for key in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
        os.makedirs(env[key], exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    return env


def under_display(argv):
    return ["dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"] + argv


def spawn(argv, env):
    return subprocess.Popen(under_display(argv), env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True, text=True)


def stop(process, exe):
    """Ends the measured program and lets its wrappers finish on their own:
    xvfb-run stops its display and removes its directory, dbus-run-session
    ends its bus. A signal to the whole session would kill xvfb-run before
    its clean-up."""
    for pid in program_roots(process_table(), process.pid, exe):
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)
        process.wait()


PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise SystemExit(f"bench: prctl(PR_SET_CHILD_SUBREAPER): {os.strerror(ctypes.get_errno())}")


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def end_descendants(grace_s=5.0):
    """SIGTERM to every process left below this script, SIGKILL after the
    grace time, until none is left; each is reaped."""
    deadline = time.monotonic() + grace_s
    while True:
        reap()
        me = os.getpid()
        left = [pid for pid in descendants(process_table(), me) if pid != me]
        if not left:
            return
        sig = signal.SIGTERM if time.monotonic() < deadline else signal.SIGKILL
        for pid in left:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, sig)
        time.sleep(0.05)


def lazy_unmount_under(root):
    """A FUSE mount (the document portal's) outlives a portal that was killed."""
    with open("/proc/self/mountinfo") as f:
        points = [line.split()[4] for line in f]
    for point in sorted((p for p in points if p.startswith(root + "/")), reverse=True):
        for tool in ("fusermount3", "fusermount"):
            if shutil.which(tool):
                subprocess.run([tool, "-u", "-z", point], check=False,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                break


@contextlib.contextmanager
def run_root():
    """A fresh directory for one run; afterwards what the run started is ended
    and the directory removed."""
    root = tempfile.mkdtemp(prefix="ravo-bench-")
    try:
        yield root
    finally:
        end_descendants()
        lazy_unmount_under(root)
        try:
            shutil.rmtree(root)
        except OSError as e:
            raise SystemExit(f"bench: cannot remove {root}: {e}")


def first_paint_ms(program):
    """Marker time minus the spawn time, both CLOCK_MONOTONIC."""
    with run_root() as root:
        env = fresh_env(root)
        env["RAVO_BENCH_FIRST_PAINT"] = "1"
        spawned = time.monotonic_ns()
        process = spawn([program], env)
        try:
            out, _ = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            stop(process, program)
            raise SystemExit(f"bench: {os.path.basename(program)} never painted")
        for line in out.splitlines():
            if line.startswith("RAVO_FIRST_PAINT "):
                return (int(line.split()[1]) - spawned) / 1e6
        raise SystemExit(f"bench: {os.path.basename(program)} printed no first-paint marker")


def process_table():
    """pid -> (ppid, exe) for every readable process."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            try:
                exe = os.readlink(f"/proc/{entry}/exe")
            except OSError:
                exe = ""
            table[int(entry)] = (ppid, exe)
        except (OSError, ValueError):
            continue
    return table


def descendants(table, root):
    children = {}
    for pid, (ppid, _) in table.items():
        children.setdefault(ppid, []).append(pid)
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def program_roots(table, wrapper_pid, exe):
    """The processes running `exe` under the wrapper whose parent does not."""
    real = os.path.realpath(exe)
    return [p for p in descendants(table, wrapper_pid)
            if table.get(p, (0, ""))[1] == real and table.get(table[p][0], (0, ""))[1] != real]


def tree_pss_kib(wrapper_pid, exe):
    """PSS of the process running `exe` under the wrapper plus its descendants."""
    table = process_table()
    roots = program_roots(table, wrapper_pid, exe)
    if not roots:
        return None
    total = 0
    for pid in descendants(table, roots[0]):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total


def memory_mib(argv, exe, env):
    process = spawn(argv, env)
    try:
        time.sleep(MEMORY_DELAY_S)
        samples = []
        for i in range(MEMORY_SAMPLES):
            if i:
                time.sleep(1.0)
            pss = tree_pss_kib(process.pid, exe)
            if pss is None:
                raise SystemExit(f"bench: {os.path.basename(exe)} is not running")
            samples.append(pss / 1024)
        return statistics.median(samples)
    finally:
        stop(process, exe)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=DIST, **kwargs)

    def log_message(self, *args):
        pass


def chromium_command(port, profile):
    argv = ["chromium", f"--app=http://127.0.0.1:{port}/index.html", "--window-size=1200,800",
            f"--user-data-dir={profile}", "--no-first-run", "--disable-gpu",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-quic", "--password-store=basic"]
    if os.geteuid() == 0:
        argv.append("--no-sandbox")
    return argv


def chromium_exe():
    for candidate in ("/usr/lib/chromium/chromium", shutil.which("chromium") or ""):
        if candidate and os.path.exists(candidate):
            return candidate
    raise SystemExit("bench: chromium is not installed")


def ratio_line(name, ours, peer, unit):
    """The runner's comparison line: ours over the peer's, ours first."""
    return f"bench {name}: ratio {ours / peer:.3g} ({ours:.1f} {unit} vs {peer:.1f} {unit})"


def bench_cold_start():
    for program in (PROGRAM, PEER):
        if not os.access(program, os.X_OK):
            raise SystemExit(f"bench: {program} is missing (run make build first)")
    for i in range(START_WARMUPS):
        first_paint_ms(PROGRAM if i % 2 == 0 else PEER)
    ours, peer = [], []
    for _ in range(START_RUNS):
        ours.append(first_paint_ms(PROGRAM))
        peer.append(first_paint_ms(PEER))
    print(f"bench cold_start: quillora-desktop median {statistics.median(ours):.1f} ms, "
          f"wk_min median {statistics.median(peer):.1f} ms ({START_RUNS} runs each)")
    print(ratio_line("cold_start", statistics.median(ours), statistics.median(peer), "ms"))


def bench_memory():
    if not os.access(PROGRAM, os.X_OK):
        raise SystemExit(f"bench: {PROGRAM} is missing (run make build first)")
    if not os.path.exists(os.path.join(DIST, "index.html")):
        raise SystemExit(f"bench: no web build in {DIST}")
    browser = chromium_exe()
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), QuietHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    ours, peer = [], []
    try:
        for _ in range(MEMORY_RUNS):
            with run_root() as root:
                ours.append(memory_mib([PROGRAM], PROGRAM, fresh_env(root)))
            with run_root() as root:
                profile = os.path.join(root, "chromium-profile")
                peer.append(memory_mib(chromium_command(port, profile), browser, fresh_env(root)))
    finally:
        server.shutdown()
    print(f"bench memory: quillora-desktop median {statistics.median(ours):.1f} MiB PSS, "
          f"chromium --app median {statistics.median(peer):.1f} MiB PSS ({MEMORY_RUNS} runs each)")
    print(ratio_line("memory", statistics.median(ours), statistics.median(peer), "MiB"))


def main():
    benches = {"cold_start": bench_cold_start, "memory": bench_memory}
    if len(sys.argv) != 2 or sys.argv[1] not in benches:
        raise SystemExit(f"usage: {sys.argv[0]} {'|'.join(benches)}")
    become_subreaper()
    benches[sys.argv[1]]()


if __name__ == "__main__":
    main()
