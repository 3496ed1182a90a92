#!/usr/bin/python3
"""Times the standard job over a whole library: orvantis-cli against its peers and the I/O
floor, medians of several runs, each write run on a fresh copy of the same corpus.
Run through bench/compare.sh, which builds the programs first.

    compare.py --build BUILD --work DIR [--runs N] [--slow-runs M] [--no-huge]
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--slow-runs", type=int, default=3)
    ap.add_argument("--no-huge", action="store_true", help="skip the 32767-file run and the 30,000-file walk")
    ap.add_argument("--only", default="", help="time only the tools whose name contains this text")
    a = ap.parse_args()
    cli = os.path.join(a.build, "orvantis-cli")
    bare = os.path.join(a.build, "bench", "bare_taglib_loop")
    floor = os.path.join(a.build, "bench", "io_floor")
    os.makedirs(a.work, exist_ok=True)
    corpus = {}
    for name, opts in (("small", ["--small", "2000"]), ("large", ["--large", "200"])):
        master = os.path.join(a.work, "master-" + name)
        if not os.path.isdir(master):
            subprocess.run([PY, os.path.join(HERE, "make_corpus.py"), master] + opts, check=True,
                           stdout=subprocess.DEVNULL)
        corpus[name] = master
    # The same large files without their ID3v2 tag: every new tag must grow the file.
    grow = os.path.join(a.work, "master-large-untagged")
    if not os.path.isdir(grow):
        for folder, _, names in os.walk(corpus["large"]):
            target = os.path.join(grow, os.path.relpath(folder, corpus["large"]))
            os.makedirs(target, exist_ok=True)
            for n in names:
                with open(os.path.join(folder, n), "rb") as f:
                    data = f.read()
                if data[:3] == b"ID3":
                    size = 10 + (data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9])
                    data = data[size:]
                with open(os.path.join(target, n), "wb") as f:
                    f.write(data)
    corpus["large-grow"] = grow
    work = os.path.join(a.work, "run")
    journal = os.path.join(a.work, "undo.jsonl")

    def orvantis_write(root):
        if os.path.exists(journal):
            os.remove(journal)
        return run([cli, "run", "--yes", "--journal", journal, "--folder", root] + JOB)

    have = lambda prog: shutil.which(prog) is not None
    py_ok = lambda mod: subprocess.run([PY, "-c", "import " + mod], capture_output=True).returncode == 0
    writers = [
        ("I/O floor (in place where the tag has room, one shift of the file where not)", lambda r: run([floor, "write", r]), False),
        ("I/O floor, crash-safe (where no room: new file, fdatasync, rename, folder fsync)",
         lambda r: run([floor, "safe-write", r]), False),
        ("orvantis-cli run", orvantis_write, False),
        ("bare TagLib loop (four-argument save)", lambda r: run([bare, "write", r]), False),
    ]
    if py_ok("mutagen"):
        writers.append(("mutagen (one Python process)",
                        lambda r: run([PY, os.path.join(HERE, "peers.py"), "mutagen", "write", r]), False))
    if py_ok("eyed3"):
        writers.append(("eyeD3 (Python API, one process)",
                        lambda r: run([PY, os.path.join(HERE, "peers.py"), "eyed3", "write", r]), False))
    if have("kid3-cli"):
        writers.append(("kid3-cli (a process per folder)",
                        lambda r: timed_python(kid3_folders(False), r), True))
    if have("id3v2"):
        writers.append(("id3v2 (a process per file)",
                        lambda r: timed_python(per_file_processes(id3v2_write), r), True))

    writers = [w for w in writers if a.only in w[0]]
    results = {}
    for name, fn, slow in writers:
        for cname, master in corpus.items():
            times = []
            for _ in range(a.slow_runs if slow else a.runs):
                shutil.rmtree(work, ignore_errors=True)
                subprocess.run(["cp", "-a", master, work], check=True)
                subprocess.run(["sync"], check=True)
                times.append(fn(work))
            results[(name, cname)] = statistics.median(times)
            print("  %-66s %-6s %8.3f s  (%s)" % (name, cname, results[(name, cname)],
                                                  " ".join("%.3f" % t for t in times)), file=sys.stderr)

    readers = [
        ("I/O floor", lambda r: run([floor, "read", r]), False),
        ("orvantis-cli test", lambda r: run([cli, "test", "--folder", r] + JOB), False),
        ("bare TagLib loop", lambda r: run([bare, "read", r]), False),
    ]
    if py_ok("mutagen"):
        readers.append(("mutagen", lambda r: run([PY, os.path.join(HERE, "peers.py"), "mutagen", "read", r]), False))
    if py_ok("eyed3"):
        readers.append(("eyeD3", lambda r: run([PY, os.path.join(HERE, "peers.py"), "eyed3", "read", r]), False))
    if have("kid3-cli"):
        readers.append(("kid3-cli (a process per folder)",
                        lambda r: timed_python(kid3_folders(True), r), True))
    readers = [r for r in readers if a.only in r[0]]
    reads = {}
    for name, fn, slow in readers:
        times = [fn(corpus["small"]) for _ in range(a.slow_runs if slow else a.runs)]
        reads[name] = statistics.median(times)
        print("  read %-40s %8.3f s  (%s)" % (name, reads[name], " ".join("%.3f" % t for t in times)),
              file=sys.stderr)

    huge = {}
    if not a.no_huge:
        master = os.path.join(a.work, "master-32767")
        if not os.path.isdir(master):
            subprocess.run([PY, os.path.join(HERE, "make_corpus.py"), master, "--small", "32767"], check=True,
                           stdout=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
        subprocess.run(["cp", "-a", master, work], check=True)
        for label, args in (("run", ["run", "--yes", "--journal", journal]), ("test", ["test"])):
            if os.path.exists(journal):
                os.remove(journal)
            r = subprocess.run(["/usr/bin/time", "-v", cli] + args + ["--folder", work] + JOB,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", r.stderr)
            rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr)
            secs = int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
            huge[label] = (r.returncode, secs, int(rss.group(1)) / 1024)
        walk = {}
        for label, cmd in (("orvantis-cli list", [cli, "list", "--folder", master]),
                           ("find -iname '*.mp3'", ["find", master, "-iname", "*.mp3"])):
            walk[label] = statistics.median(run(cmd) for _ in range(a.runs))
        huge["walk"] = walk

    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    print("Measured %s on %s, %d CPUs (%s), %s; median of %d runs (%d for the per-process tools), each write"
          " run on a fresh copy of the corpus.\n" % (time.strftime("%Y-%m-%d", time.gmtime()), platform.node(),
                                                      os.cpu_count(), cpu, platform.platform(), a.runs, a.slow_runs))
    print("Write job (median wall time):\n")
    print("| tool | 2,000 small files | 200 files of 5 MB, tag has room | 200 files of 5 MB, no ID3v2 tag yet |")
    print("|---|---|---|---|")
    for name, _, _ in writers:
        print("| %s | %.3f s | %.3f s | %.3f s |" % (name, results[(name, "small")], results[(name, "large")],
                                                   results[(name, "large-grow")]))
    print("\nRead job (test run, nothing written), 2,000 small files:\n")
    print("| tool | median |")
    print("|---|---|")
    for name, _, _ in readers:
        print("| %s | %.3f s |" % (name, reads[name]))
    if huge:
        print("\n32,767 small files, orvantis-cli (one run each, `/usr/bin/time -v`):\n")
        print("| job | exit | wall time | peak memory |")
        print("|---|---|---|---|")
        for label in ("run", "test"):
            code, secs, mb = huge[label]
            print("| %s | %d | %.2f s | %.0f MB |" % (label, code, secs, mb))
        print("\nFolder walk of the 32,767-file tree (median):\n")
        print("| tool | median |")
        print("|---|---|")
        for label, t in huge["walk"].items():
            print("| %s | %.3f s |" % (label, t))


if __name__ == "__main__":
    main()
