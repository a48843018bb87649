#!/usr/bin/env bash
# Whole-process figures of the GIF and TIFF reads: the system calls of loading a 4.4 MB animated
# GIF through TGIFImage (strace -c -f), then its wall time, CPU time and page faults beside giflib's
# gif2rgb decoding the same file, the same for a 64 x 64 GIF (where starting the process is most of
# the cost) and for the probe started without reading anything, and a 6.4 MB uncompressed TIFF
# against the same image as BMP through the image library.
# The two programs of a row run alternately, RUNS times each (default 31) after one start each that
# fills the page cache; each figure is the median. Page faults are the process's minor faults as
# the kernel counts them (pages mapped in ahead of use count too). The load average is printed,
# since other work on the machine slows both programs of a row alike but not the figures of
# different rows. The images are made here with ImageMagick.
#
# Usage: bench/gif_load_figures.sh PROBE [RUNS]
#   PROBE is a built image_load_probe, e.g. build/release/bench/image_load_probe; the GIF rows use
#   gif_load_probe beside it (a static program of the GIF codec alone) when it is built.
# Needs strace, giflib-tools (gif2rgb), ImageMagick, ldd and python3.
set -euo pipefail
probe=$(realpath "$1")
gifprobe=$(dirname "$probe")/gif_load_probe
[ -x "$gifprobe" ] || gifprobe=$probe
runs=${2:-31}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Nine 800 x 600 frames of 256-colour noise: LZW cannot shrink them, so the file is about 4.4 MB.
for i in $(seq 1 9); do
  convert -size 800x600 xc:gray -seed "$i" -attenuate 1 +noise Random -colors 256 "f$i.gif"
done
convert -delay 4 f*.gif anim.gif
convert -size 64x64 -seed 3 plasma:fractal -colors 256 small.gif
# 1550 x 1375 RGB, 8 bits a sample: 6.39 MB of pixels, uncompressed in one strip per 8 rows.
convert -size 1550x1375 plasma:fractal -seed 3 -depth 8 -type TrueColor plasma.ppm
convert plasma.ppm -compress None -define tiff:rows-per-strip=8 page.tif
convert plasma.ppm -type TrueColor BMP3:page.bmp
ls -l anim.gif small.gif page.tif page.bmp | awk '{print $5, $9}'

# Alternated starts of two commands (each a string of words); the medians and their ratio.
compare() {
  python3 - "$runs" "$@" <<'PY'
import os, statistics, sys, time
runs, names, commands = int(sys.argv[1]), sys.argv[2::2], [c.split() for c in sys.argv[3::2]]
null = os.open(os.devnull, os.O_WRONLY)
def start(command):
    began = time.perf_counter()
    pid = os.posix_spawnp(command[0], command, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
    _, status, usage = os.wait4(pid, 0)
    if status != 0: sys.exit(f"failed: {' '.join(command)}")
    return (time.perf_counter() - began) * 1000, (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_minflt
for command in commands: start(command)
samples = [[] for _ in commands]
for _ in range(runs):
    for i, command in enumerate(commands): samples[i].append(start(command))
medians = [[statistics.median(s[k] for s in rows) for k in range(3)] for rows in samples]
for name, (wall, cpu, faults) in zip(names, medians):
    print(f"  {name:40s} wall {wall:8.2f} ms   cpu {cpu:8.2f} ms   page faults {faults:6.0f}")
print(f"  {'first / second':40s} wall {medians[0][0] / medians[1][0]:8.2f} x    cpu {medians[0][1] / medians[1][1]:8.2f} x"
      f"    (load average {os.getloadavg()[0]:.1f})")
PY
}

# The shared libraries each probe maps at its start (what a process that only reads images pays to
# load before its first byte is read); gif2rgb's beside them.
echo "== shared libraries mapped at start"
for program in "$gifprobe" "$probe" "$(command -v gif2rgb)"; do
  if ldd "$program" >/dev/null 2>&1; then
    echo "  $(basename "$program"): $(ldd "$program" | awk '$1 !~ /^linux-vdso/ {print $1}' | tr '\n' ' ')"
  else
    echo "  $(basename "$program"): none (a static program)"
  fi
done

echo "== system calls of one load (strace -c -f)"
strace -c -f -o calls.txt "$gifprobe" gif anim.gif >/dev/null
awk '$NF ~ /^(read|pread64|lseek|openat|mmap|munmap|brk|madvise|total)$/ {print "  " $0}' calls.txt
strace -c -f -o gif2rgb-calls.txt gif2rgb -1 -o /dev/null anim.gif
awk '$NF == "total" {print "  gif2rgb: " $0}' gif2rgb-calls.txt

echo "== whole process, alternated, median of $runs"
compare "TGIFImage::LoadFromFile, 4.4 MB GIF" "$gifprobe gif anim.gif" \
        "giflib gif2rgb, same GIF" "gif2rgb -1 -o /dev/null anim.gif"
compare "TGIFImage::LoadFromFile, 64 x 64 GIF" "$gifprobe gif small.gif" \
        "giflib gif2rgb, same GIF" "gif2rgb -1 -o /dev/null small.gif"
# The same process started without reading anything: what the small file's row pays to start.
compare "the GIF probe started, nothing read" "$gifprobe start" \
        "giflib gif2rgb, 64 x 64 GIF" "gif2rgb -1 -o /dev/null small.gif"
compare "image library, 6.4 MB uncompressed TIFF" "$probe lib page.tif" \
        "image library, same image as BMP" "$probe lib page.bmp"
