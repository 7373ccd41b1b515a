#!/usr/bin/env python3
"""clang-tidy on the given sources, for scripts/lint.

Prints what counts and exits 1 when a finding is left:
- A finding in the repository's code fails, and so does an error clang
  reports in it: g++ takes the tree, so each one is a fault or code that
  clang 14 does not read and should be written so that it does.
- A file whose first error is in Asio's or the runtime's coroutine headers
  cannot be parsed at all; it is skipped with that error as the reason.
- A finding reported inside a header outside the repository (Qt, the
  standard library) is the analyzer following a path from our code; it is
  quieted by NOLINT(check) on one of that path's lines in the file, with
  the reason beside it. clang-tidy drops the path's notes on such a line,
  so the file is read again from a copy whose NOLINTs are spelled out of
  its sight, to see the whole path.

A finding in a header that several files include is printed once.

A source that several targets compile (a test-support file, a test main) is
read once per distinct set of -D/-U flags, not once per target: clang-tidy
reads a file once for each of its entries in the compile database.

Usage: tidy_check.py BUILD_DIR ROOT HEADER_FILTER FILE...
TAVIX_TIDY_JOBS sets how many files are read at once (default: every core
under CI=true, else 4).
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

# The flags that let clang 14 parse Asio's coroutine support.
EXTRA_ARGS = ["-DASIO_HAS_CO_AWAIT=1", "-DASIO_HAS_STD_COROUTINE=1"]

# Headers whose parse failure is clang's and not the file's.
COROUTINE_HEADERS = re.compile(r"/(asio|tavix/runtime)/")

DIAGNOSTIC = re.compile(r"^(/[^:]+):(\d+):(\d+): (warning|error|note): (.*?)(?: \[([^\]]+)\])?$")


class Diagnostic:
    def __init__(self, path, line, level, message, checks):
        self.path, self.line, self.level, self.message = path, line, level, message
        # "clang-analyzer-x,-warnings-as-errors" names the check first.
        self.check = checks.split(",")[0] if checks else ""
        self.notes = []

    def where(self):
        return f"{self.path}:{self.line}"


def parse(output):
    """The warnings and errors of clang-tidy's output, each with its notes."""
    found = []
    for text in output.splitlines():
        m = DIAGNOSTIC.match(text)
        if not m:
            continue
        path, line, _, level, message, checks = m.groups()
        d = Diagnostic(os.path.normpath(path), int(line), level, message, checks or "")
        if level == "note":
            if found:
                found[-1].notes.append(d)
        else:
            found.append(d)
    return found


def source_line(path, line, cache):
    if path not in cache:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                cache[path] = f.read().splitlines()
        except OSError:
            cache[path] = []
    lines = cache[path]
    return lines[line - 1] if 0 < line <= len(lines) else ""


def quiets(text, check):
    """True when a source line's NOLINT names the check (or names none)."""
    m = re.search(r"NOLINT(?!NEXTLINE|BEGIN|END)(\(([^)]*)\))?", text)
    if not m:
        return False
    if not m.group(1):
        return True
    return any(c.strip() in (check, "*") for c in m.group(2).split(","))


def inside(path, root):
    return path == root or path.startswith(root + os.sep)


def judge(diagnostics, root, cache=None):
    """("skip", reason) for a file clang cannot parse for the coroutine
    headers, else ("findings", [text, ...]) of what counts."""
    cache = {} if cache is None else cache
    errors = [d for d in diagnostics if d.check == "clang-diagnostic-error"]
    if errors and COROUTINE_HEADERS.search(errors[0].path):
        return "skip", f"{errors[0].where()}: {errors[0].message}"
    findings = []
    for d in diagnostics:
        if not inside(d.path, root):
            own = [n for n in d.notes if inside(n.path, root)]
            if any(quiets(source_line(n.path, n.line, cache), d.check) for n in own):
                continue
            if own:
                path = "; ".join(n.where() for n in own[:3])
                findings.append(f"{d.where()}: {d.level}: {d.message} [{d.check}] (from {path})")
                continue
        findings.append(f"{d.where()}: {d.level}: {d.message} [{d.check}]")
    return "findings", findings


def entry_args(entry):
    return shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])


def defines(args):
    """The -D and -U flags of a compile command, in their order."""
    out, take = [], False
    for a in args:
        if take:
            out.append(a)
            take = False
        elif a in ("-D", "-U"):
            out.append(a)
            take = True
        elif a.startswith(("-D", "-U")):
            out.append(a)
    return tuple(out)


def unique_entries(entries):
    """The entries of the database with one per file and set of defines:
    targets that compile the same file differ in include folders only."""
    seen, out = set(), []
    for e in entries:
        key = (os.path.realpath(os.path.join(e["directory"], e["file"])), defines(entry_args(e)))
        if key not in seen:
            seen.add(key)
            out.append(e)
    return out


def tidy(build, root, header_filter, f):
    cmd = ["clang-tidy", "-p", build, "--quiet", f"--header-filter={header_filter}"]
    cmd += [f"--extra-arg={a}" for a in EXTRA_ARGS] + [f]
    return subprocess.run(cmd, capture_output=True, text=True, cwd=root)


def compile_entry(build, path):
    with open(os.path.join(build, "compile_commands.json")) as f:
        for e in json.load(f):
            if os.path.realpath(e["file"]) == os.path.realpath(path):
                return e
    return None


def tidy_whole_path(build, root, header_filter, f):
    """clang-tidy's output on a copy of `f` whose NOLINTs it does not see,
    with the copy's lines named as the file's."""
    path = os.path.realpath(os.path.join(root, f))
    entry = compile_entry(build, path)
    if entry is None:
        return ""
    args = entry_args(entry)
    flags, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a != "-c" and os.path.realpath(os.path.join(entry["directory"], a)) != path:
            flags.append(a)
    with open(path, encoding="utf-8", errors="replace") as src:
        text = src.read().replace("NOLINT", "NOL_INT")
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, os.path.basename(path))
        with open(copy, "w", encoding="utf-8") as out:
            out.write(text)
        cmd = ["clang-tidy", "--quiet", f"--config-file={os.path.join(root, '.clang-tidy')}",
               f"--header-filter={header_filter}", copy, "--"]
        cmd += flags + EXTRA_ARGS + ["-iquote", os.path.dirname(path)]
        out = subprocess.run(cmd, capture_output=True, text=True, cwd=entry["directory"]).stdout
        return out.replace(copy + ":", path + ":")


def outside_findings(diagnostics, root):
    return [d for d in diagnostics if not inside(d.path, root) and d.check != "clang-diagnostic-error"]


def check_file(build, root, header_filter, f):
    start = time.monotonic()
    run = tidy(build, root, header_filter, f)
    found = parse(run.stdout)
    # Findings in a third-party header may have lost the notes of a NOLINT
    # line: judge them on their whole path.
    outside = outside_findings(found, root)
    with open(os.path.join(root, f), encoding="utf-8", errors="replace") as src:
        has_nolint = "NOLINT" in src.read()
    if outside and has_nolint:
        whole = {(d.where(), d.check, d.message): d for d in outside_findings(
            parse(tidy_whole_path(build, root, header_filter, f)), root)}
        for d in outside:
            full = whole.get((d.where(), d.check, d.message))
            if full is not None:
                d.notes = full.notes
    return run, found, time.monotonic() - start


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    build, root, header_filter, files = argv[0], os.path.realpath(argv[1]), argv[2], argv[3:]
    status = 0
    shown = set()
    # Outside CI, four at a time: the machine is shared with other builds.
    default_jobs = (os.cpu_count() or 4) if os.environ.get("CI") == "true" else 4
    jobs = max(1, int(os.environ.get("TAVIX_TIDY_JOBS") or default_jobs))
    with open(os.path.join(build, "compile_commands.json")) as db:
        entries = json.load(db)
    unique = unique_entries(entries)
    # clang-tidy -p reads the database of the folder it names.
    db_dir = tempfile.TemporaryDirectory()
    with open(os.path.join(db_dir.name, "compile_commands.json"), "w") as db:
        json.dump(unique, db)
    seconds = {}
    started = time.monotonic()
    with db_dir, concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        runs = pool.map(lambda f: check_file(db_dir.name, root, header_filter, f), files)
        for f, (run, found, took) in zip(files, runs):
            seconds[f] = took
            verdict, detail = judge(found, root)
            if verdict == "findings":
                new = [d for d in detail if d not in shown]
                shown.update(new)
                if detail:
                    status = 1
                detail = new
            if verdict == "skip":
                print(f"[lint] note: clang-tidy cannot parse {f} ({detail}); left to the compiler")
            elif detail:
                print(f"[lint] clang-tidy {f}:")
                print("\n".join(detail))
            elif run.returncode != 0 and not run.stdout.strip():
                last = run.stderr.strip().splitlines()[-1:] or ["no output"]
                print(f"[lint] clang-tidy failed on {f}: {last[0]}")
                status = 1
            sys.stdout.flush()
    slowest = sorted(seconds, key=seconds.get, reverse=True)[:5]
    print(f"[lint] clang-tidy read {len(files)} files ({len(entries) - len(unique)} repeated compile entries "
          f"left out) in {time.monotonic() - started:.0f} s on {jobs} jobs; slowest: "
          + ", ".join(f"{f} {seconds[f]:.0f} s" for f in slowest))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
