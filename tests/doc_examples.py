#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the examples of a document and compares what they print.

    tests/doc_examples.py --nadro BUILD/nadro [--wine] PAGE...

PAGE is a Markdown file (README.md) or a built manual page (build/nadro.1,
the roff source's escapes read as a reader sees them). An example is a code
block (Markdown: indented by four blanks; roff: between .nf and .fi) whose
lines include a prompt: `$ ` for a shell, `C:\\...> ` for Windows' cmd. Each
command runs in the examples' world, and the lines after it are what it must
print (standard output and error, CR LF as LF, trailing blanks dropped): a
line `[N]` is its exit status (none shown: 0), a line ending in ` (re)` a
regular expression, and a line indented by four blanks goes on the line
before, as the page wraps it.

Comments just before a block say what the page does not show:
`doc-test: setup: COMMAND` runs before it; `doc-test: run: COMMAND` is a
command for a block that shows only output (the lines of standard error it
gives, say); `doc-test: root` runs it only as root; `doc-test: not run:
WHY` marks one that cannot run here (a real Task Scheduler). In Markdown
they are HTML comments, in roff `.\\"` comments.

The world: /srv/bbs/palvane/pv.log is the sample log, /srv/bbs/bulletins
the bulletin directory where a shell's example starts (with pv.log.gz, the
sample compressed); on Windows C:\\BBS\\PALVANE\\PV.LOG and C:\\BBS\\BULLETIN.
Paths under /srv are the world's own, in a directory of its own. `nadro` is
the built program. Prints each page's count of examples run and skipped,
and every difference; exits 1 when there is one.
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

SHELL_PROMPT = "$ "
CMD_PROMPT = re.compile(r"^([A-Z]:\\[^>]*)> (.*)$")


def roff_text(line):
    """A line of a manual page as a reader sees it."""
    line = re.sub(r"\\f[BIRP]|\\f\(..|\\&", "", line)
    return line.replace("\\-", "-").replace("\\e", "\\").replace("\\(aq", "'").replace("\\(dq", '"')


def blocks_of_roff(text):
    """(directives, lines) of each no-fill block of a manual page."""
    out, directives, block = [], [], None
    for raw in text.split("\n"):
        if raw.startswith('.\\" doc-test:'):
            directives.append(raw[len('.\\" doc-test:'):].strip())
        elif raw.startswith(".nf"):
            block = []
        elif raw.startswith(".fi") and block is not None:
            out.append((directives, block))
            directives, block = [], None
        elif block is not None:
            if not raw.startswith("."):
                block.append(roff_text(raw))
        elif raw.startswith(".SH") or (raw and not raw.startswith(".") and not raw.startswith("'")):
            directives = [] if not raw.startswith(".") else directives
    return out


def blocks_of_markdown(text):
    out, directives, block = [], [], None
    lines = text.split("\n") + [""]
    for raw in lines:
        m = re.match(r"^<!-- doc-test: (.*) -->$", raw)
        if m:
            directives.append(m.group(1).strip())
            continue
        if raw.startswith("    "):
            block = (block or []) + [raw[4:]]
            continue
        if block is not None and raw == "" and lines:
            # A blank line inside an indented block belongs to it until a
            # line that is not indented comes.
            block.append("")
            continue
        if block is not None:
            while block and block[-1] == "":
                block.pop()
            out.append((directives, block))
            block = None
        if raw.strip():
            directives = []
    return out


class World:
    def __init__(self, nadro, source, wine):
        self.root = tempfile.mkdtemp(prefix="nadro-doc-")
        self.wine = wine
        self.nadro = nadro
        os.makedirs(os.path.join(self.root, "srv/bbs/palvane"))
        os.makedirs(os.path.join(self.root, "srv/bbs/bulletins"))
        os.makedirs(os.path.join(self.root, "bin"))
        with open(os.path.join(source, "examples/pv.log"), "rb") as f:
            self.sample = f.read()
        with open(os.path.join(self.root, "srv/bbs/palvane/pv.log"), "wb") as f:
            f.write(self.sample)
        with gzip.open(os.path.join(self.root, "srv/bbs/bulletins/pv.log.gz"), "wb") as f:
            f.write(self.sample)
        os.chmod(self.root, 0o755)
        if wine:
            self.drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
            os.makedirs(os.path.join(self.drive_c, "BBS/PALVANE"), exist_ok=True)
            os.makedirs(os.path.join(self.drive_c, "BBS/BULLETIN"), exist_ok=True)
            with open(os.path.join(self.drive_c, "BBS/PALVANE/PV.LOG"), "wb") as f:
                f.write(self.sample)
            shutil.copy(nadro, os.path.join(self.drive_c, "BBS/BULLETIN/nadro.exe"))
        else:
            os.symlink(os.path.abspath(nadro), os.path.join(self.root, "bin/nadro"))

    def mapped(self, command):
        return command.replace("/srv/", self.root + "/srv/")

    def shell(self, command, cwd):
        """Runs `command` in `cwd` as an example's shell would: its status,
        what it printed, and where it left the shell (a `cd` goes on)."""
        env = dict(os.environ, PATH=os.path.join(self.root, "bin") + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
        env.pop("TERM", None)
        where_file = os.path.join(self.root, ".pwd")
        script = self.mapped(command) + '\n__status=$?; pwd > "$__where"; exit $__status'
        proc = subprocess.run(["bash", "-c", script], cwd=cwd, env=dict(env, __where=where_file),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        where = cwd
        if os.path.exists(where_file):
            with open(where_file) as f:
                where = f.read().strip() or cwd
            os.unlink(where_file)
        return proc.returncode, proc.stdout + proc.stderr, where

    def cmd(self, directory, command):
        proc = subprocess.run(["wine64", "cmd", "/c", "cd /d %s && %s" % (directory, command)],
                              cwd=self.drive_c, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        return proc.returncode, proc.stdout + proc.stderr

    def shown(self, output):
        text = output.decode("utf-8", "replace").replace("\r\n", "\n").replace(self.root + "/", "/")
        return [line.rstrip() for line in text.split("\n")][:-1] if text.endswith("\n") else \
            [line.rstrip() for line in text.split("\n")] if text else []


def joined(lines):
    """Lines as the page wraps them, joined: an indented line goes on."""
    out = []
    for line in lines:
        if line.startswith("    ") and out:
            out[-1] += " " + line.strip()
        else:
            out.append(line.rstrip())
    return out


def same(want, got):
    want, got = joined(want), joined(got)
    if len(want) != len(got):
        return False
    for w, g in zip(want, got):
        if w.endswith(" (re)"):
            if not re.fullmatch(w[:-5], g):
                return False
        elif w != g:
            return False
    return True


def run_block(world, directives, lines, where):
    """None when the block is no example; else (ran, differences)."""
    commands = [d[len("run:"):].strip() for d in directives if d.startswith("run:")]
    prompted = any(l.startswith(SHELL_PROMPT) or CMD_PROMPT.match(l) for l in lines)
    for d in directives:
        if d.startswith("not run:"):
            return ("skipped", "%s: %s" % (where, d[len("not run:"):].strip()))
        if d == "root" and os.geteuid() != 0:
            return ("skipped", "%s: needs root" % where)
    if not prompted and not commands:
        return None
    cwd = os.path.join(world.root, "srv/bbs/bulletins")
    for d in directives:
        if d.startswith("setup:"):
            status, output, _ = world.shell(d[len("setup:"):].strip(), cwd)
            if status != 0:
                return ("ran", ["%s: its setup failed: %s" % (where, output.decode(errors="replace"))])
    differences = []
    if not prompted:
        got = []
        for command in commands:
            _, output, cwd = world.shell(command, cwd)
            got += world.shown(output)
        if not same(lines, got):
            differences.append("%s: shows\n  %s\nbut its commands print\n  %s" %
                               (where, "\n  ".join(lines), "\n  ".join(got)))
        return ("ran", differences)
    # Prompted: each command with the lines after it.
    steps = []
    for line in lines:
        m = CMD_PROMPT.match(line)
        if line.startswith(SHELL_PROMPT):
            steps.append(("sh", None, line[len(SHELL_PROMPT):], []))
        elif m:
            steps.append(("cmd", m.group(1), m.group(2), []))
        elif steps:
            steps[-1][3].append(line)
    for kind, directory, command, shown in steps:
        want_status = 0
        if shown and re.fullmatch(r"\[\d+\]", shown[-1]):
            want_status = int(shown[-1][1:-1])
            shown = shown[:-1]
        if kind == "sh":
            status, output, cwd = world.shell(command, cwd)
        else:
            status, output = world.cmd(directory, command)
        got = world.shown(output)
        if status != want_status or not same(shown, got):
            differences.append("%s: `%s` shows status %d and\n  %s\nbut gives status %d and\n  %s" %
                               (where, command, want_status, "\n  ".join(shown), status, "\n  ".join(got)))
    return ("ran", differences)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nadro", required=True)
    parser.add_argument("--wine", action="store_true", help="Windows' examples under wine (WINEPREFIX set)")
    parser.add_argument("pages", nargs="+")
    options = parser.parse_args()
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    failed = False
    for page in options.pages:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        blocks = blocks_of_markdown(text) if page.endswith(".md") else blocks_of_roff(text)
        ran, skipped, differences = 0, [], []
        for number, (directives, lines) in enumerate(blocks, 1):
            world = World(options.nadro, source, options.wine)
            try:
                outcome = run_block(world, directives, lines, "%s, block %d" % (os.path.basename(page), number))
            finally:
                shutil.rmtree(world.root, ignore_errors=True)
            if outcome is None:
                continue
            if outcome[0] == "skipped":
                skipped.append(outcome[1])
            else:
                ran += 1
                differences += outcome[1]
        print("%s: %d examples run, %d not run here" % (page, ran, len(skipped)))
        for s in skipped:
            print("  not run: " + s)
        for d in differences:
            print("DIFFERENCE " + d)
        failed = failed or bool(differences) or ran == 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
