"""Summary of measure_corpus.sh's results, by format: files the 3D engine alone
loads cleanly, crashes or valgrind errors (engine alone, world runner, and
world runner on mutants), files the world runner refuses among those the engine
alone loads cleanly, and images that differ between the two."""

import collections
import os
import sys


def read(path):
    rows = []
    if os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 5:
                    rows.append(parts)
    return rows


def fmt(name):
    kind, _, base = name.split("#")[0].partition(":")
    if kind == "font":
        return "font"
    if kind != "texture":
        base = name.split("#")[0]
    ext = os.path.splitext(base)[1].lower().lstrip(".") or "none"
    return {"jpeg": "jpg", "pnm": "ppm", "pgm": "ppm", "pbm": "ppm"}.get(ext, ext)


def bad(row):
    # A signal (128+n), the time limit (124), no result at all, or valgrind errors.
    return row[2] != "0" or row[3] != "0" or row[4] == "none"


def main(out):
    results = collections.defaultdict(dict)
    for row in read(os.path.join(out, "files_results.tsv")):
        results[row[0]][row[1]] = row
    table = collections.defaultdict(collections.Counter)
    refused, differ, alpha_only, world_bad = [], [], [], []
    for name, by in sorted(results.items()):
        engine, world = by.get("engine"), by.get("world")
        if not engine or not world:
            continue
        t = table[fmt(name)]
        t["files"] += 1
        engine_clean = not bad(engine) and engine[4].startswith("loaded")
        t["engine clean"] += engine_clean
        t["engine bad"] += bad(engine)
        t["world bad"] += bad(world)
        if bad(world):
            world_bad.append((name,) + tuple(world[2:]))
        t["world loads"] += world[4].startswith("loaded")
        if engine_clean and world[4].startswith("refused"):
            t["refused of clean"] += 1
            refused.append((name, world[4]))
        if engine_clean and world[4].startswith("loaded ") and engine[4] != world[4]:
            # The last field hashes all but the alpha of 32-bit images.
            same_colour = engine[4].split()[:3] + engine[4].split()[4:] == world[4].split()[:3] + world[4].split()[4:]
            t["alpha differs" if same_colour else "image differs"] += 1
            (alpha_only if same_colour else differ).append((name, engine[4], world[4]))
    mutants = collections.defaultdict(collections.Counter)
    mutant_bad = []
    for row in read(os.path.join(out, "mutants_results.tsv")):
        m = mutants[fmt(row[0])]
        m["mutants"] += 1
        m["bad"] += bad(row)
        if bad(row):
            mutant_bad.append(tuple(row))
    cols = ["files", "engine clean", "engine bad", "world bad", "world loads", "refused of clean",
            "image differs", "alpha differs"]
    print("format\t" + "\t".join(cols) + "\tmutants\tmutants bad")
    total = collections.Counter()
    for f in sorted(table):
        total.update(table[f])
        total["mutants"] += mutants[f]["mutants"]
        total["mutants bad"] += mutants[f]["bad"]
        print(f + "\t" + "\t".join(str(table[f][c]) for c in cols) +
              f"\t{mutants[f]['mutants']}\t{mutants[f]['bad']}")
    print("all\t" + "\t".join(str(total[c]) for c in cols) + f"\t{total['mutants']}\t{total['mutants bad']}")
    for title, rows in (("world runner crashes or valgrind errors", world_bad),
                        ("refused though the engine alone loads them cleanly", refused),
                        ("loaded, but not the engine's image", differ),
                        ("loaded, the engine's colours but another alpha", alpha_only),
                        ("mutants: crashes or valgrind errors", mutant_bad)):
        print(f"\n{title}: {len(rows)}")
        for r in rows[:60]:
            print("  " + "  ".join(r if isinstance(r, tuple) else tuple(r)))


if __name__ == "__main__":
    main(sys.argv[1])
