#!/usr/bin/python3
"""Launch to the welcome window of the desktop program, and the command-line tool's start.

    bench/startup_time.py BUILD_FOLDER [RUNS]

Starts the platform simulator, the service and a virtual display (Xvfb) on loopback, then runs
the desktop program RUNS times (default 5) with its start-up trace on (category
"ravonde.startup" at debug level), from launch to the trace's "welcome window shown" line, and
ends it there. Prints each run, the median, and the trace of the median run (milliseconds since
main began, so the time before main is the launch figure minus the trace's last step). Then
`ravonde-cli --version` against `sqlite3 --version` (median of 21 runs each, taking turns) and the
shared libraries each loads. The machine's load is printed: figures on a busy machine are slower.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.realpath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
work = tempfile.mkdtemp(prefix="ravonde-startup-")
children = []


def start(args, out, env=None):
    child = subprocess.Popen(args, stdout=open(out, "wb"), stderr=subprocess.STDOUT, env=env)
    children.append(child)
    return child


def first_line(path, prefix, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if os.path.exists(path):
            for line in open(path, errors="replace"):
                if line.startswith(prefix):
                    return line.strip()
        time.sleep(0.05)
    raise SystemExit(f"startup_time: no '{prefix}' in {path}")


try:
    start([f"{build}/tools/platform-sim/platform-sim", "--dir", f"{work}/sim", "--http-port",
           "18780", "--https-port", "18743"], f"{work}/sim.out")
    for _ in range(400):
        if os.path.exists(f"{work}/sim/settings.ini"):
            break
        time.sleep(0.05)
    time.sleep(0.2)
    sim_settings = open(f"{work}/sim/settings.ini").read().split("\n[simulator]")[0]
    key = os.urandom(8).hex()
    with open(f"{work}/service.ini", "w") as f:
        f.write(f"[settings]\nserviceKey={key}\n")
    start([f"{build}/tools/service/ravonde-service", "--state", f"{work}/service", "--port", "0"],
          f"{work}/service.out", dict(os.environ, RAVONDE_SETTINGS=f"{work}/service.ini"))
    service = first_line(f"{work}/service.out", "listening on").split()[-1]
    os.makedirs(f"{work}/program")
    with open(f"{work}/settings.ini", "w") as f:
        f.write(sim_settings.rstrip() + f"\nserviceHost={service}\ncontentHost={service}\n"
                f"saleHost={service}\nshortLinkDomain={service}\nserviceKey={key}\n"
                f"programFolder={work}/program\n")
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
    children.append(xvfb)
    os.close(write)
    display = os.read(read, 16).decode().strip()
    env = dict(os.environ, DISPLAY=":" + display, RAVONDE_SETTINGS=f"{work}/settings.ini",
               QT_LOGGING_RULES="ravonde.startup.debug=true", QT_QUICK_BACKEND="software",
               QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu", QTWEBENGINE_DISABLE_SANDBOX="1")

    launches = []
    for run in range(runs):
        begin = time.monotonic()
        program = subprocess.Popen([f"{build}/src/desktop/ravonde"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        trace = []
        shown = None
        for line in program.stderr:
            if "ravonde: start-up" in line:
                trace.append(line.split("ravonde: start-up", 1)[1].strip())
                if line.rstrip().endswith("welcome window shown"):
                    shown = time.monotonic() - begin
                    break
            if time.monotonic() - begin > 60:
                break
        program.kill()
        program.wait()
        if shown is None:
            raise SystemExit("startup_time: the welcome window was not shown:\n" + "\n".join(trace))
        launches.append((shown, trace))
        print(f"run {run + 1}: {shown * 1000:.0f} ms", flush=True)
    median = statistics.median(s for s, _ in launches)
    print(f"launch to the welcome window: median {median * 1000:.0f} ms of {runs} "
          f"(load {' '.join(open('/proc/loadavg').read().split()[:3])}, {os.cpu_count()} cores)")
    closest = min(launches, key=lambda r: abs(r[0] - median))
    print("trace of that run (ms since main):")
    for step in closest[1]:
        print("  " + step)

    def median_ms(args):
        times = []
        for _ in range(21):
            begin = time.monotonic()
            subprocess.run(args, stdout=subprocess.DEVNULL, check=True)
            times.append(time.monotonic() - begin)
        return statistics.median(times) * 1000

    cli = f"{build}/tools/cli/ravonde-cli"
    sqlite = shutil.which("sqlite3")
    ours, theirs = [], []
    for _ in range(3):  # in turns
        ours.append(median_ms([cli, "--version"]))
        theirs.append(median_ms([sqlite, "--version"]))
    o, t = statistics.median(ours), statistics.median(theirs)

    def libraries(path):
        out = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
        return sum(1 for line in out.splitlines() if "=>" in line)

    print(f"ravonde-cli --version {o:.1f} ms, sqlite3 --version {t:.1f} ms: {o / t:.2f} times; "
          f"shared libraries {libraries(cli)} and {libraries(sqlite)}")
finally:
    for child in reversed(children):
        child.kill()
        child.wait()
    shutil.rmtree(work, ignore_errors=True)
