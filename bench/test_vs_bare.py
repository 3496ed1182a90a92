#!/usr/bin/env python3
"""Times `orvantis-cli test` with the standard job (two builds) against `bare_taglib_loop
read` over one corpus, in interleaved rounds: every round runs each once, in an order that
turns from round to round, after one warm-up run each (page cache warm). Prints each
variant's median and the median and range of the per-round ratios.

    bench/test_vs_bare.py --before OLD_CLI --after NEW_CLI --bare BARE_LOOP DIR [ROUNDS]
"""
import argparse
import statistics
import subprocess
import time

JOB = ["--v1", "edit", "--v2", "edit", "--v1-title", "%filname", "--v2-title", "%filname",
       "--v1-artist", "%folsart", "--v2-artist", "%folsart", "--v1-album", "%folsalb",
       "--v2-album", "%folsalb", "--v1-track", "%posfol", "--v2-track", "%posfol",
       "--v1-year", "2026", "--v2-year", "2026", "--v1-genre", "Rock", "--v2-genre", "Rock"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", required=True)
    ap.add_argument("--after", required=True)
    ap.add_argument("--bare", required=True)
    ap.add_argument("dir")
    ap.add_argument("rounds", nargs="?", type=int, default=9)
    a = ap.parse_args()
    cmds = {"before": [a.before, "test", "--folder", a.dir] + JOB,
            "after": [a.after, "test", "--folder", a.dir] + JOB,
            "bare": [a.bare, "read", a.dir]}
    names = list(cmds)
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    for n in names:
        subprocess.run(cmds[n], **quiet)
    times = {n: [] for n in names}
    for r in range(a.rounds):
        for n in names[r % 3:] + names[:r % 3]:
            start = time.perf_counter()
            subprocess.run(cmds[n], check=True, **quiet)
            times[n].append(time.perf_counter() - start)
    for n in names:
        print("%-6s median %.3f s" % (n, statistics.median(times[n])))
    for x, y in (("after", "bare"), ("after", "before"), ("before", "bare")):
        ratios = sorted(p / q for p, q in zip(times[x], times[y]))
        print("%s / %s: median %.2fx, range %.2f-%.2f" % (x, y, statistics.median(ratios), ratios[0], ratios[-1]))


if __name__ == "__main__":
    main()
