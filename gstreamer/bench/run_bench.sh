#!/usr/bin/env bash
# Builds orvanesrc's benchmark in the bench preset (Release) and runs it: orvanesrc beside aravissrc on the
# fake GigE camera (2048x2048 Mono8 as fast as it sends, 512x512 at 100 and 500 fps) and beside
# videotestsrc on a virtual camera at rate 0 (640x480, 2448x2048 grey), each with one memcpy of the frame
# measured alone. --repetitions N (default 5) sets the interleaved rounds, each figure being their median;
# --record replaces the section "The GStreamer source element" of bench/RESULTS.md with this run's table
# and the machine's load before and after (scripts/bench --record keeps it). A missed target does not
# fail the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
repetitions=5
record=0
while [ $# -gt 0 ]; do
  case "$1" in
    --repetitions) repetitions="$2"; shift ;;
    --record) record=1 ;;
    *) echo "run_bench: unknown option $1 (see the head of $0)" >&2; exit 2 ;;
  esac
  shift
done
cmake --preset bench >/dev/null
cmake --build --preset bench --target orvane_gst_bench
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
table="$(build/bench/gstreamer/bench/orvane_gst_bench --repetitions "$repetitions")"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "$table"
echo "load average before: $load_before; after: $load_after"
if [ "$record" -eq 1 ]; then
  section="## The GStreamer source element"
  others=$(awk -v section="$section" '/^## / { skip = ($0 == section) } !skip' bench/RESULTS.md)
  {
    printf '%s\n' "$others"
    echo
    echo "$section"
    echo
    echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1);" \
         "GStreamer $(pkg-config --modversion gstreamer-1.0)."
    echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'); load average before the run: $load_before; after: $load_after."
    echo "Run: \`gstreamer/bench/run_bench.sh\` ($repetitions interleaved rounds; each figure is their median)."
    echo "Each pipeline ends in fakesink and is timed at the sink from the tenth buffer to the last; CPU is"
    echo "the process's (all threads) over the same buffers, the fake camera's own process left out. The"
    echo "peer of the fake GigE camera is aravissrc on the same device (it wraps the stream's buffers, no"
    echo "copy), of the virtual camera videotestsrc pattern=black at the same caps. orvanesrc copies each"
    echo "frame once, since the facade lends the pixels only for the callback: the memcpy column is that"
    echo "copy's cost measured alone."
    echo
    sed -n '/^|/p' <<<"$table"
  } >bench/RESULTS.md.new
  mv bench/RESULTS.md.new bench/RESULTS.md
  echo "run_bench: recorded in bench/RESULTS.md"
fi
