#!/usr/bin/python3
"""Draws raytrace_bench's CSV figures (--csv FILE) as PNG plots.

    scripts/plot-bench.py OUT_DIR FILE.csv [MORE.csv ...]

Writes OUT_DIR/bench-triangles.png (milliseconds per frame against triangle
count, log-log, one line per engine: DACRT camera and frame, the secondary
rays of the lit passes, Embree16 rebuild + trace and trace only) and
OUT_DIR/bench-threads.png (speed-up against threads, one line per engine and
scene). Several CSV files (runs of different scenes) are read as one.
Runs on Debian's Python, with python3-matplotlib (scripts/deps.sh test installs it).
"""
import csv
import os
import sys

OUTPUTS = ("bench-triangles.png", "bench-threads.png")
# The engines drawn against the triangle count: (section, engine, passes, label).
TRIANGLE_SERIES = (
    ("engines", "DACRT camera", ("primary",), "DACRT camera (primary rays)"),
    ("engines", "DACRT frame", ("primary",), "DACRT frame (primary rays)"),
    ("lit passes", "DACRT", ("shadow",), "DACRT shadow rays"),
    ("lit passes", "DACRT", ("mirror", "reflection"), "DACRT mirror/reflection rays"),
    ("engines", "embree16 total", ("primary",), "Embree16 rebuild + trace"),
    ("engines", "embree16", ("primary",), "Embree16 trace only"),
)
THREAD_ENGINES = ("DACRT camera", "DACRT frame", "embree16 total", "embree16")
COLUMNS = ("section", "scene", "triangles", "engine", "pass", "threads", "width", "height", "ms_median")


def fail(message):
    print("plot-bench.py: " + message, file=sys.stderr)
    sys.exit(2)


def read_rows(paths):
    rows = []
    for path in paths:
        if not os.path.isfile(path):
            fail(path + ": not a readable file")
        try:
            with open(path, newline="", encoding="utf-8") as f:
                reader = csv.DictReader(f)
                missing = [c for c in COLUMNS if c not in (reader.fieldnames or [])]
                if missing:
                    fail(path + ": not a benchmark CSV (no column " + missing[0] + ")")
                for line, row in enumerate(reader, 2):
                    try:
                        row["ms"] = float(row["ms_median"])
                        row["threads"] = int(row["threads"])
                        row["tris"] = int(row["triangles"]) if row["triangles"] else None
                    except (TypeError, ValueError):
                        fail("%s:%d: a figure that is not a number" % (path, line))
                    rows.append(row)
        except (OSError, UnicodeDecodeError, csv.Error) as e:
            fail(path + ": " + str(e))
    if not rows:
        fail("no figures in " + ", ".join(paths))
    return rows


def plot_triangles(plt, rows, out):
    threads = max(r["threads"] for r in rows)
    fig, ax = plt.subplots(figsize=(8, 5.5))
    for section, engine, passes, label in TRIANGLE_SERIES:
        points = sorted((r["tris"], r["ms"]) for r in rows
                        if r["section"] == section and r["engine"] == engine and r["pass"] in passes
                        and r["threads"] == threads and r["tris"] and r["ms"] > 0)
        if points:
            ax.plot([p[0] for p in points], [p[1] for p in points], marker="o", label=label)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("triangles")
    ax.set_ylabel("ms per frame (median)")
    ax.set_title("Time per frame against triangle count, %d thread%s" % (threads, "s" if threads > 1 else ""))
    ax.grid(True, which="both", alpha=0.3)
    if ax.lines:
        ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(out, dpi=100)
    plt.close(fig)


def plot_threads(plt, rows, out):
    fig, ax = plt.subplots(figsize=(8, 5.5))
    engines = [r for r in rows if r["section"] == "engines" and r["engine"] in THREAD_ENGINES and r["ms"] > 0]
    for engine in THREAD_ENGINES:
        for scene in sorted({r["scene"] for r in engines if r["engine"] == engine}):
            times = {r["threads"]: r["ms"] for r in engines if r["engine"] == engine and r["scene"] == scene}
            if 1 in times and len(times) > 1:
                counts = sorted(times)
                ax.plot(counts, [times[1] / times[n] for n in counts], marker="o", label=engine + ", " + scene)
    top = max([r["threads"] for r in engines] + [2])
    ax.plot([1, top], [1, top], color="grey", linestyle=":", label="ideal")
    ax.set_xlabel("threads")
    ax.set_ylabel("speed-up over 1 thread")
    ax.set_title("Speed-up against threads")
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=7)
    fig.tight_layout()
    fig.savefig(out, dpi=100)
    plt.close(fig)


def main(argv):
    if len(argv) >= 2 and argv[1] in ("--help", "-h"):
        print(__doc__.strip())
        return 0
    if len(argv) < 3:
        fail("usage: plot-bench.py OUT_DIR FILE.csv [MORE.csv ...]")
    out_dir = argv[1]
    if not os.path.isdir(out_dir):
        fail(out_dir + ": not a folder")
    rows = read_rows(argv[2:])
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        fail("matplotlib is missing: scripts/deps.sh test installs it")
    plot_triangles(plt, rows, os.path.join(out_dir, OUTPUTS[0]))
    plot_threads(plt, rows, os.path.join(out_dir, OUTPUTS[1]))
    for name in OUTPUTS:
        print(os.path.join(out_dir, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
