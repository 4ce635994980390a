#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every system call of a run failed once: the built nadro run again and
again under strace, each time with one invocation of one call failing with
one error that call can really return, and each run judged.

    tests/syscall_sweep.py BUILD_DIR [--jobs N] [--mib N]

A run is first traced as it is, for each way of naming the log (an 8.3
name, a long name, PIPE:, and the 8.3 name with no bulletin yet); every
invocation after start-up (the loader and the signal handlers' setting up)
is then failed in a run of its own. Each run must end (no hang, no crash);
an interrupted call is repeated, so the run succeeds with the right
bulletin; any other failure gives its number with one reason line that
does not call a failing call a missing file, and nadro.bbs holds
yesterday's bulletin or today's whole one (none where there was none),
with no new file left beside it; status 0 only with the right bulletin.
Prints the figures, and every fault found; exits 1 when there is one.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

YESTERDAY = b"the bulletin of yesterday\r\n"

# The errors each call can really return, as its manual page and the file
# systems under it (FUSE, NFS) give them; EINTR where it can block.
ERRORS = {
    "openat": ["EINTR", "EIO", "EACCES", "EMFILE", "ENOMEM"],
    "read": ["EINTR", "EIO"],
    "pread64": ["EINTR", "EIO"],
    "write": ["EINTR", "EIO", "ENOSPC"],
    "close": ["EINTR", "EIO", "ENOSPC"],
    "fsync": ["EINTR", "EIO", "ENOSPC"],
    "getdents64": ["EINTR", "EIO", "ENOMEM"],
    "newfstatat": ["EINTR", "EIO", "EACCES", "ENOMEM"],
    "statx": ["EINTR", "EIO", "EACCES", "ENOMEM"],
    "faccessat2": ["EINTR", "EIO", "EACCES"],
    "faccessat": ["EINTR", "EIO", "EACCES"],
    "getcwd": ["EACCES", "ENOMEM"],
    "flock": ["EINTR", "ENOMEM"],
    "mmap": ["ENOMEM"],
    "brk": ["ENOMEM"],
    "fchown": ["EINTR", "EIO"],
    "fchmod": ["EINTR", "EIO"],
    "renameat": ["EINTR", "EIO", "ENOSPC", "EACCES"],
    "renameat2": ["EINTR", "EIO", "ENOSPC", "EACCES"],
    "unlinkat": ["EINTR", "EIO"],
    "readlinkat": ["EIO", "EACCES", "ENOMEM"],
    "ppoll": ["EINTR", "ENOMEM"],
    "poll": ["EINTR", "ENOMEM"],
    "nanosleep": ["EINTR"],
    "clock_nanosleep": ["EINTR"],
}

# What the reason line must never say of a call that failed otherwise.
MISSING = ("No such file or directory", "no file of that name exists")

LONG_NAME = "palvane-nightly-2026.log"


class Scenario:
    def __init__(self, name, args, stdin_log, yesterday):
        self.name, self.args, self.stdin_log, self.yesterday = name, args, stdin_log, yesterday


SCENARIOS = [
    Scenario("an 8.3 name", ["pv.log"], False, True),
    Scenario("a long name", [LONG_NAME], False, True),
    Scenario("PIPE:", ["PIPE:"], True, True),
    Scenario("an 8.3 name, no bulletin yet", ["pv.log"], False, False),
]


def prepare(root, scenario, log):
    work = tempfile.mkdtemp(dir=root)
    with open(os.path.join(work, "pv.log"), "wb") as f:
        f.write(log)
    with open(os.path.join(work, LONG_NAME), "wb") as f:
        f.write(log)
    if scenario.yesterday:
        with open(os.path.join(work, "nadro.bbs"), "wb") as f:
            f.write(YESTERDAY)
    return work


def command(scenario, traced):
    """The run's command line: PIPE: reads the log through a real pipe."""
    if scenario.stdin_log:
        return ["sh", "-c", 'cat pv.log | exec "$@"', "sh"] + traced + scenario.args
    return traced + scenario.args


def run(nadro, root, scenario, log, strace_args):
    work = prepare(root, scenario, log)
    try:
        proc = subprocess.run(command(scenario, ["timeout", "-s", "KILL", "20", "strace", "-qq"] + strace_args + [nadro]),
                              cwd=work, stdin=subprocess.DEVNULL, capture_output=True)
        bulletin = None
        path = os.path.join(work, "nadro.bbs")
        if os.path.isfile(path):
            with open(path, "rb") as f:
                bulletin = f.read()
        left = [n for n in os.listdir(work) if n.startswith(".nadro.bbs")]
        return proc.returncode, proc.stdout, proc.stderr, bulletin, left
    finally:
        shutil.rmtree(work, ignore_errors=True)


def invocations(nadro, root, scenario, log):
    """The calls of a plain run after start-up: (name, its count, trace line)."""
    work = prepare(root, scenario, log)
    trace = os.path.join(root, "trace-%d" % os.getpid())
    proc = subprocess.run(command(scenario, ["strace", "-qq", "-o", trace, nadro]), cwd=work,
                          stdin=subprocess.DEVNULL, capture_output=True)
    with open(os.path.join(work, "nadro.bbs"), "rb") as f:
        today = f.read()
    shutil.rmtree(work, ignore_errors=True)
    if proc.returncode != 0:
        sys.exit("%s: the plain run failed with %d: %s" % (scenario.name, proc.returncode, proc.stderr.decode()))
    with open(trace) as f:
        lines = [l.rstrip("\n") for l in f]
    os.unlink(trace)
    # Start-up: the loader, then the signal handlers' setting up, which
    # begins with the alternate stack and ends at the first other call.
    start = next(i for i, l in enumerate(lines) if l.startswith("sigaltstack("))
    while re.match(r"(rt_sigaction|rt_sigprocmask|sigaltstack)\(", lines[start]):
        start += 1
    counts, calls = {}, []
    for i, line in enumerate(lines):
        m = re.match(r"([a-z0-9_]+)\(", line)
        if not m:
            continue
        name = m.group(1)
        counts[name] = counts.get(name, 0) + 1
        if i >= start and name in ERRORS:
            calls.append((name, counts[name], line))
    return today, calls


def judge(scenario, error, status, out, err, bulletin, left, today):
    faults = []
    lines = err.decode(errors="replace").splitlines()
    if status < 0 or status >= 124:
        return ["did not end by itself (status %d)" % status]
    if left:
        faults.append("left %s beside the bulletin" % left)
    if status == 0:
        if bulletin != today:
            faults.append("status 0 without today's bulletin")
        if lines:
            faults.append("status 0 with a reason line: %s" % lines)
        return faults
    if error == "EINTR":
        faults.append("an interrupted call was not repeated: status %d, %s" % (status, lines))
    if len(lines) != 1 or not re.match(r"nadro: error %d: " % status, lines[0]):
        faults.append("status %d with the reason %s" % (status, lines))
    elif any(words in lines[0] for words in MISSING):
        faults.append("a failing call reported as a missing file: %s" % lines[0])
    fine = (YESTERDAY, today) if scenario.yesterday else (None, today)
    if bulletin not in fine:
        faults.append("the bulletin is neither yesterday's nor today's whole: %r" % (bulletin[:60] if bulletin else bulletin))
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--mib", type=int, default=3, help="the log's size")
    options = parser.parse_args()
    nadro = os.path.abspath(os.path.join(options.build, "nadro"))
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    # The sample log's nights again and again, past the read block and the
    # first mapped window: reads and maps in more than one step.
    with open(os.path.join(source, "examples", "pv.log"), "rb") as f:
        night = f.read()
    log = night * ((options.mib << 20) // len(night) + 1)
    if shutil.which("strace") is None or subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"],
                                                        capture_output=True).returncode != 0:
        print("strace is missing or cannot trace here: the sweep is skipped")
        return 77
    root = tempfile.mkdtemp(prefix="nadro-sweep-")
    total_runs, total_faults, kinds, statuses = 0, [], set(), {}
    try:
        for scenario in SCENARIOS:
            today, calls = invocations(nadro, root, scenario, log)
            jobs = []
            for name, nth, line in calls:
                for error in ERRORS[name]:
                    # No space where nothing is written or made.
                    if error == "ENOSPC" and name == "openat" and "O_CREAT" not in line:
                        continue
                    kinds.add(name)
                    jobs.append((name, nth, error, line))
            with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
                results = pool.map(
                    lambda j: (j, run(nadro, root, scenario, log,
                                      ["-o", "/dev/null", "-e", "trace=" + j[0],
                                       "-e", "inject=%s:error=%s:when=%d" % (j[0], j[2], j[1])])), jobs)
                found = 0
                for (name, nth, error, line), (status, out, err, bulletin, left) in results:
                    statuses[status] = statuses.get(status, 0) + 1
                    for fault in judge(scenario, error, status, out, err, bulletin, left, today):
                        found += 1
                        total_faults.append("%s: %s #%d (%s) failed with %s: %s" %
                                            (scenario.name, name, nth, line[:90], error, fault))
            total_runs += len(jobs)
            print("  %-30s %3d calls after start-up, %4d runs, %d faults" % (scenario.name, len(calls), len(jobs), found))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("every call failed once: %d runs over %d kinds of call (%s), %d faults" %
          (total_runs, len(kinds), " ".join(sorted(kinds)), len(total_faults)))
    print("exit statuses: " + ", ".join("%d in %d runs" % (k, v) for k, v in sorted(statuses.items())))
    for fault in total_faults:
        print("FAULT " + fault)
    return 1 if total_faults else 0


if __name__ == "__main__":
    sys.exit(main())
