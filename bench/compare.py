#!/usr/bin/python3
"""Times the standard job over a whole library: orvantis-cli against its peers and the I/O
floors, in interleaved rounds. Run through bench/compare.sh, which builds the programs first.

    compare.py --build BUILD --work DIR [--runs N] [--large-runs N] [--slow-runs M]
               [--no-huge] [--only TEXT] [--corpora small,large-grow,real,real-grow5mb,...]

Two families of corpora, every one the same for every tool: the synthetic ones of
make_corpus.py (silent 3.5 KB frames runs, short tags: "small", "small-grow", "large",
"large-grow", "huge") and the realistic ones of make_real_corpus.py (encoded audio of 5 KB to
10 MB, covers of 50-500 KB, every tag state: "real", "real-grow", "real-grow5mb", "real-many"). The read
job runs on both 2,000-file corpora and both 32,767-file ones; peak memory is taken of a run
and a test run at 32,767 files of each family and on one file with a 100 MB cover.

The machine this runs on is shared and noisy (flush latency alone swings tenfold within
minutes), so no tool is timed as one block of runs: every round runs every variant once,
in an order that rotates from round to round, each write on a fresh copy of the corpus,
and the tables give the median of each variant's per-round ratio to mutagen and to the
two I/O floors, beside its median time. A ratio taken within one round compares runs that
saw the same machine state; a ratio of two medians taken minutes apart does not.
"""
import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
JOB = ["--v1", "edit", "--v2", "edit",
       "--v1-title", "%filname", "--v2-title", "%filname",
       "--v1-artist", "%folsart", "--v2-artist", "%folsart",
       "--v1-album", "%folsalb", "--v2-album", "%folsalb",
       "--v1-track", "%posfol", "--v2-track", "%posfol",
       "--v1-year", "2026", "--v2-year", "2026",
       "--v1-genre", "Rock", "--v2-genre", "Rock"]
PY = "/usr/bin/python3"

MUTAGEN = "mutagen (one Python process, no flush)"
FLOOR = "I/O floor (in place where the tag has room, one shift of the file where not)"
SAFE_FLOOR = "I/O floor, crash-safe (where no room: new file, fdatasync, rename, folder fsync)"
BATCH_FLOOR = "I/O floor, crash-safe, batched (256 files a batch flushed on 16 threads, in-place writes too; one fsync a folder)"
ORV_RUN = "orvantis-cli run"
ORV_AGAIN = "orvantis-cli run, same job again over its own output"
ORV_AGAIN_TEST = "orvantis-cli test, same job over the run's output"
BARE = "bare TagLib loop"
READ_FLOOR = "I/O floor"
READ_MUTAGEN = "mutagen"

CORPUS_TITLES = {
    "small": "2,000 small files (`make_corpus.py`: half with room for the new tag, half must grow)",
    "small-grow": "2,000 small files without an ID3v2 tag (every file must grow)",
    "large": "200 files of 5 MB whose tag has room",
    "large-grow": "200 files of 5 MB without an ID3v2 tag (every file must grow)",
    "huge": "32,767 small files",
    "real": "realistic mix, 2,000 files (`make_real_corpus.py --set mix`)",
    "real-grow": "realistic mix without its ID3v2 tags (every file must grow)",
    "real-grow5mb": "realistic, 200 files of 5 MB without an ID3v2 tag (`--set grow5mb`: every file must grow)",
    "real-many": "realistic, 32,767 files (`make_real_corpus.py --set many`)",
    "real-picture100": "one file with a 100 MB cover (`--set picture100`)",
}


def run(cmd, **kw):
    t = time.perf_counter()
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)
    elapsed = time.perf_counter() - t
    if r.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (cmd[0], r.returncode, r.stderr.decode()[-500:]))
    return elapsed


def per_file_processes(make_cmd):
    """A command per file, in folder order (for tools without a batch mode)."""
    def go(root):
        for folder, dirs, names in os.walk(root):
            dirs.sort()
            mp3 = sorted(n for n in names if n.lower().endswith(".mp3"))
            artist, _, rest = os.path.basename(folder).partition(" - ")
            album = rest.split(" [")[0]
            for pos, name in enumerate(mp3, 1):
                cmd = make_cmd(os.path.join(folder, name), os.path.splitext(name)[0], artist, album, pos)
                subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return go


def id3v2_write(path, title, artist, album, pos):
    return ["id3v2", "-t", title, "-a", artist, "-A", album, "-y", "2026", "-T", str(pos), "-g", "17", path]


def kid3_folders(read):
    """kid3-cli, one process per folder (a process per file costs about 0.3 s each)."""
    def go(root):
        for folder, dirs, names in os.walk(root):
            dirs.sort()
            mp3 = sorted(n for n in names if n.lower().endswith(".mp3"))
            if not mp3:
                continue
            artist, _, rest = os.path.basename(folder).partition(" - ")
            album = rest.split(" [")[0]
            q = lambda s: '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'
            cmds = ["cd " + q(folder)]
            for pos, name in enumerate(mp3, 1):
                cmds += ["select none", "select " + q(name)]
                if read:
                    cmds += ["get all 2", "get all 1"]
                    continue
                for tag in ("1", "2"):
                    cmds += ["set title %s %s" % (q(os.path.splitext(name)[0]), tag),
                             "set artist %s %s" % (q(artist), tag), "set album %s %s" % (q(album), tag),
                             "set date 2026 " + tag, "set track %d %s" % (pos, tag), "set genre Rock " + tag]
            if not read:
                cmds.append("save")
            args = ["kid3-cli"]
            for c in cmds:
                args += ["-c", c]
            subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return go


def timed_python(fn, root):
    t = time.perf_counter()
    fn(root)
    return time.perf_counter() - t


def strip_id3v2(source, target):
    """A copy of the corpus source with every ID3v2 tag cut off: every new tag must grow its file."""
    if os.path.isdir(target):
        return
    for folder, _, names in os.walk(source):
        out = os.path.join(target, os.path.relpath(folder, source))
        os.makedirs(out, exist_ok=True)
        for n in names:
            with open(os.path.join(folder, n), "rb") as f:
                data = f.read()
            if data[:3] == b"ID3":
                size = 10 + (data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9])
                data = data[size:]
            with open(os.path.join(out, n), "wb") as f:
                f.write(data)


def make_corpus(path, opts, script="make_corpus.py"):
    if not os.path.isdir(path):
        subprocess.run([PY, os.path.join(HERE, script), path + ".part"] + opts, check=True,
                       stdout=subprocess.DEVNULL)
        os.rename(path + ".part", path)
    return path


def make_real(work, name):
    sets = {"real": "mix", "real-grow5mb": "grow5mb", "real-many": "many", "real-picture100": "picture100"}
    return make_corpus(os.path.join(work, "master-" + name), ["--set", sets[name], "--cache",
                       os.path.join(work, "real-cache")], "make_real_corpus.py")


def peak(cmd):
    """(exit code, wall seconds, peak RSS in MB) of one run under /usr/bin/time -v."""
    r = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", r.stderr)
    rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr)
    secs = int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
    return r.returncode, secs, int(rss.group(1)) / 1024


def rounds(variants, count, once, log_label):
    """Runs count rounds; round r runs every variant once, the list rotated by r. once(fn)
    gives a dict of timings (a variant may time a follow-up step too). Slow variants run
    in their first rounds only. Returns {name: [time per round, None where not run]}."""
    times = {}
    for r in range(count):
        order = variants[r % len(variants):] + variants[:r % len(variants)]
        for name, fn, limit in order:
            if limit is not None and r >= limit:
                continue
            for key, t in once(name, fn).items():
                times.setdefault(key, [None] * count)[r] = t
        print("  %s round %d/%d: %s" % (log_label, r + 1, count, ", ".join(
            "%s %.3f" % (k.split(" (")[0], v[r]) for k, v in times.items() if v[r] is not None)),
            file=sys.stderr, flush=True)
    return times


def ratio_cell(times, name, ref):
    """Median and range of the per-round ratio name/ref, over the rounds that ran both."""
    if ref not in times or name not in times:
        return "–"
    pairs = [a / b for a, b in zip(times[name], times[ref]) if a is not None and b]
    if not pairs:
        return "–"
    if len(pairs) == 1:
        return "%.2fx" % pairs[0]
    return "%.2fx (%.2f–%.2f)" % (statistics.median(pairs), min(pairs), max(pairs))


def median_time(values):
    v = [t for t in values if t is not None]
    return statistics.median(v) if v else float("nan")


def print_table(title, times, refs):
    print("\n%s:\n" % title)
    print("| variant | median time | " + " | ".join("per-round ratio to %s" % label for label, _ in refs) + " |")
    print("|---|---|" + "---|" * len(refs))
    for name, values in times.items():
        n = sum(1 for t in values if t is not None)
        print("| %s | %.3f s (%d rounds) | %s |" % (name, median_time(values), n,
                                                   " | ".join(ratio_cell(times, name, ref) for _, ref in refs)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--runs", type=int, default=7, help="rounds over the small corpora and the reads")
    ap.add_argument("--large-runs", type=int, default=5, help="rounds over the 5 MB corpora")
    ap.add_argument("--slow-runs", type=int, default=3, help="rounds that include the per-process tools")
    ap.add_argument("--no-huge", action="store_true", help="skip the 32767-file runs and the walk")
    ap.add_argument("--only", default="", help="time only the variants whose name contains this text")
    ap.add_argument("--corpora", default="small,small-grow,large,large-grow,real,real-grow,real-grow5mb")
    ap.add_argument("--reads-only", action="store_true", help="only the read job (test run)")
    ap.add_argument("--baseline-cli", default="", help="another orvantis-cli (an earlier build), timed beside this one in the read and write jobs")
    a = ap.parse_args()
    cli = os.path.join(a.build, "orvantis-cli")
    bare = os.path.join(a.build, "bench", "bare_taglib_loop")
    floor = os.path.join(a.build, "bench", "io_floor")
    os.makedirs(a.work, exist_ok=True)

    corpus = {"small": make_corpus(os.path.join(a.work, "master-small"), ["--small", "2000"]),
              "large": make_corpus(os.path.join(a.work, "master-large"), ["--large", "200"])}
    strip_id3v2(corpus["small"], os.path.join(a.work, "master-small-untagged"))
    strip_id3v2(corpus["large"], os.path.join(a.work, "master-large-untagged"))
    corpus["small-grow"] = os.path.join(a.work, "master-small-untagged")
    corpus["large-grow"] = os.path.join(a.work, "master-large-untagged")
    for name in ("real", "real-grow5mb"):
        if name in a.corpora.split(","):
            corpus[name] = make_real(a.work, name)
    if "real-grow" in a.corpora.split(","):
        strip_id3v2(make_real(a.work, "real"), os.path.join(a.work, "master-real-untagged"))
        corpus["real-grow"] = os.path.join(a.work, "master-real-untagged")
    corpus = {k: corpus[k] for k in a.corpora.split(",")}
    if a.reads_only:
        corpus = {}
    # Per process, so that two comparisons sharing the corpora do not share a working copy.
    work = os.path.join(a.work, "run-%d" % os.getpid())
    journal = os.path.join(a.work, "undo-%d.jsonl" % os.getpid())

    have = lambda prog: shutil.which(prog) is not None
    py_ok = lambda mod: subprocess.run([PY, "-c", "import " + mod], capture_output=True).returncode == 0

    turns = {}

    def orvantis_write(root, cli=cli, suffix=""):
        if os.path.exists(journal):
            os.remove(journal)
        first = run([cli, "run", "--yes", "--journal", journal, "--folder", root] + JOB)
        os.remove(journal)
        # The first run's writes reach the disk first, so that the kernel's write-back does
        # not slow down the two timings below alike and blur their ratio.
        subprocess.run(["sync"], check=True)
        # The second run is held against the test run over the same files (the run's
        # output, not the corpus), the two in turns first.
        steps = [(ORV_AGAIN + suffix, [cli, "run", "--yes", "--journal", journal, "--folder", root] + JOB),
                 (ORV_AGAIN_TEST + suffix, [cli, "test", "--folder", root] + JOB)]
        turns[cli] = turns.get(cli, -1) + 1
        if turns[cli] % 2:
            steps.reverse()
        timed = {ORV_RUN + suffix: first}
        for name, cmd in steps:
            timed[name] = run(cmd)
        return timed

    # (name, function of the corpus root, rounds it runs in: None for all)
    writers = [
        (FLOOR, lambda r: run([floor, "write", r]), None),
        (SAFE_FLOOR, lambda r: run([floor, "safe-write", r]), None),
        (BATCH_FLOOR, lambda r: run([floor, "safe-batch", r]), None),
        (ORV_RUN, orvantis_write, None),
        ("bare TagLib loop (four-argument save, no flush)", lambda r: run([bare, "write", r]), None),
    ]
    if a.baseline_cli:
        writers.append((ORV_RUN + ", baseline build",
                        lambda r: orvantis_write(r, a.baseline_cli, ", baseline build"), None))
    if py_ok("mutagen"):
        writers.append((MUTAGEN, lambda r: run([PY, os.path.join(HERE, "peers.py"), "mutagen", "write", r]), None))
    if py_ok("eyed3"):
        writers.append(("eyeD3 (Python API, one process, no flush)",
                        lambda r: run([PY, os.path.join(HERE, "peers.py"), "eyed3", "write", r]), None))
    if have("kid3-cli"):
        writers.append(("kid3-cli (a process per folder)",
                        lambda r: timed_python(kid3_folders(False), r), a.slow_runs))
    if have("id3v2"):
        writers.append(("id3v2 (a process per file)",
                        lambda r: timed_python(per_file_processes(id3v2_write), r), a.slow_runs))
    writers = [w for w in writers if a.only in w[0]]

    write_times = {}
    for cname, master in corpus.items():
        def once(name, fn, master=master):
            shutil.rmtree(work, ignore_errors=True)
            subprocess.run(["cp", "-a", master, work], check=True)
            subprocess.run(["sync"], check=True)
            t = fn(work)
            return t if isinstance(t, dict) else {name: t}
        count = a.large_runs if "large" in cname or "5mb" in cname else a.runs
        write_times[cname] = rounds(writers, count, once, "write " + cname)
    shutil.rmtree(work, ignore_errors=True)

    def readers_for(root):
        rd = [(READ_FLOOR, lambda: run([floor, "read", root]), None),
              ("orvantis-cli test", lambda: run([cli, "test", "--folder", root] + JOB), None),
              (BARE, lambda: run([bare, "read", root]), None)]
        if a.baseline_cli:
            rd.append(("orvantis-cli test, baseline build (%s)" % a.baseline_cli,
                       lambda: run([a.baseline_cli, "test", "--folder", root] + JOB), None))
        if py_ok("mutagen"):
            rd.append((READ_MUTAGEN, lambda: run([PY, os.path.join(HERE, "peers.py"), "mutagen", "read", root]),
                       None))
        if py_ok("eyed3"):
            rd.append(("eyeD3", lambda: run([PY, os.path.join(HERE, "peers.py"), "eyed3", "read", root]), None))
        if have("kid3-cli"):
            rd.append(("kid3-cli (a process per folder)", lambda: timed_python(kid3_folders(True), root),
                       a.slow_runs))
        return [r for r in rd if a.only in r[0]]

    read_once = lambda name, fn: {name: fn()}
    read_times = {"small": rounds(readers_for(os.path.join(a.work, "master-small")),
                                  a.runs, read_once, "read small"),
                  "real": rounds(readers_for(make_real(a.work, "real")), a.runs, read_once, "read real")}

    huge = {}
    if not a.no_huge:
        for cname, master in (("huge", make_corpus(os.path.join(a.work, "master-32767"), ["--small", "32767"])),
                              ("real-many", make_real(a.work, "real-many"))):
            read_times[cname] = rounds([r for r in readers_for(master) if "kid3" not in r[0]],
                                       max(3, a.runs // 2), read_once, "read " + cname)
            shutil.rmtree(work, ignore_errors=True)
            subprocess.run(["cp", "-a", master, work], check=True)
            subprocess.run(["sync"], check=True)
            for label, args in (("run", ["run", "--yes", "--journal", journal]), ("test", ["test"])):
                if os.path.exists(journal):
                    os.remove(journal)
                huge[(cname, label)] = peak([cli] + args + ["--folder", work] + JOB)
                if label == "run":
                    huge[(cname, "journal")] = os.path.getsize(journal) / 1e6
            shutil.rmtree(work, ignore_errors=True)
        master = make_real(a.work, "real-picture100")
        for label, args in (("run", ["run", "--yes", "--journal", journal]), ("test", ["test"])):
            shutil.rmtree(work, ignore_errors=True)
            subprocess.run(["cp", "-a", master, work], check=True)
            if os.path.exists(journal):
                os.remove(journal)
            huge[("real-picture100", label)] = peak([cli] + args + ["--folder", work] + JOB)
            if label == "run":
                huge[("real-picture100", "journal")] = os.path.getsize(journal) / 1e6
        shutil.rmtree(work, ignore_errors=True)
        walk = {}
        master = os.path.join(a.work, "master-32767")
        for label, cmd in (("orvantis-cli list", [cli, "list", "--folder", master]),
                           ("find -iname '*.mp3'", ["find", master, "-iname", "*.mp3"])):
            walk[label] = [run(cmd) for _ in range(a.runs)]
        huge["walk"] = walk

    for leftover in (journal, journal + ".source"):
        if os.path.exists(leftover):
            os.remove(leftover)

    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    print("Measured %s on %s, %d CPUs (%s), %s. Interleaved rounds: each round runs every variant once,"
          " in rotating order, each write on a fresh copy of the corpus; %d rounds on small files and reads,"
          " %d on 5 MB files, %d for per-process tools. Ratios are medians of per-round ratios, with their"
          " range in brackets.\n" % (time.strftime("%Y-%m-%d", time.gmtime()), platform.node(), os.cpu_count(),
                                     cpu, platform.platform(), a.runs, a.large_runs, a.slow_runs))
    write_refs = [("mutagen", MUTAGEN), ("the I/O floor", FLOOR), ("the batched crash-safe floor", BATCH_FLOOR)]
    for cname, times in write_times.items():
        print_table("Write job, " + CORPUS_TITLES[cname], times, write_refs)
        for suffix in ("", ", baseline build"):
            if ORV_AGAIN + suffix in times and ORV_AGAIN_TEST + suffix in times:
                print("\nSame job again%s against the test run over the same files: %s" % (
                    suffix.replace(",", ""), ratio_cell(times, ORV_AGAIN + suffix, ORV_AGAIN_TEST + suffix)))
    read_refs = [("the bare TagLib loop", BARE), ("the I/O floor", READ_FLOOR), ("mutagen", READ_MUTAGEN)]
    for cname, times in read_times.items():
        print_table("Read job (test run, nothing written), " + CORPUS_TITLES[cname], times, read_refs)
    if huge:
        print("\nPeak memory, orvantis-cli (one run each, `/usr/bin/time -v`, on a fresh copy):\n")
        print("| corpus | job | exit | wall time | peak memory | journal |")
        print("|---|---|---|---|---|---|")
        for cname in ("huge", "real-many", "real-picture100"):
            for label in ("run", "test"):
                code, secs, mb = huge[(cname, label)]
                j = huge.get((cname, "journal")) if label == "run" else None
                print("| %s | %s | %d | %.2f s | %.0f MB | %s |" % (CORPUS_TITLES[cname], label, code, secs, mb,
                                                                  "%.1f MB" % j if j is not None else ""))
        print("\nFolder walk of the synthetic 32,767-file tree (median):\n")
        print("| tool | median |")
        print("|---|---|")
        for label, t in huge["walk"].items():
            print("| %s | %.3f s |" % (label, statistics.median(t)))

if __name__ == "__main__":
    main()
