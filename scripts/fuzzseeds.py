#!/usr/bin/env python3
"""Adds to a harness's seed folder the few inputs a fuzz run found that reach
the most code the seeds do not, so that the committed corpus stays small:
at most newSeedsAtMost inputs, none over largestSeed bytes.

    fuzzseeds.py HARNESS SEED_FOLDER FOUND_FOLDER SCRATCH_FOLDER

In rounds: libFuzzer's merge runs the seeds (first) and the found inputs,
noting for each input the edges no earlier one reached; the inputs adding
the most are picked and join the seeds for the next round, until nothing
new is reached."""

import hashlib
import os
import shutil
import subprocess
import sys

newSeedsAtMost = 40
perRound = 8
largestSeed = 2048  # bytes


def new_edges_per_input(harness, seeds, found, scratch):
    """Runs a merge; returns {found input: edges no seed or smaller input reached}."""
    shutil.rmtree(scratch, ignore_errors=True)
    first = os.path.join(scratch, "seeds")
    shutil.copytree(seeds, first)
    control = os.path.join(scratch, "control")
    subprocess.run([harness, "-merge=1", "-merge_control_file=" + control, first, found],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(control) as f:
        lines = f.read().splitlines()
    count, first_count = int(lines[0]), int(lines[1])
    files = lines[2:2 + count]
    edges = {}
    for line in lines[2 + count:]:
        fields = line.split()
        if fields and fields[0] == "COV" and int(fields[1]) >= first_count and len(fields) > 2:
            edges[files[int(fields[1])]] = len(fields) - 2
    return edges


def add_seed(path, seeds):
    with open(path, "rb") as f:
        data = f.read()
    with open(os.path.join(seeds, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def main(harness, seeds, found, scratch):
    added = 0
    while added < newSeedsAtMost:
        edges = new_edges_per_input(harness, seeds, found, scratch)
        small = [p for p in edges if os.path.getsize(p) <= largestSeed]
        best = sorted(small, key=lambda p: (-edges[p], os.path.getsize(p)))
        best = best[:min(perRound, newSeedsAtMost - added)]
        if not best:
            break
        for path in best:
            add_seed(path, seeds)
        added += len(best)
    print(f"{seeds}: {added} inputs added")


if __name__ == "__main__":
    main(*sys.argv[1:5])
