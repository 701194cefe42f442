#!/usr/bin/env bash
# Builds orvanesrc's benchmark and the grab tool in the bench preset (Release) and runs them in one go:
# orvanesrc ! fakesink, orvane_grab --discard on the same camera and videotestsrc ! fakesink at the same
# caps, for 640x480 and 2448x2048 8-bit at rate 0. --repetitions N (default 5) sets the interleaved
# rounds, each figure being their median; --record replaces the section "The GStreamer source element"
# of bench/RESULTS.md with this run's table (scripts/bench --record keeps it). A missed target does not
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
cmake --build --preset bench --target orvane_gst_bench orvane_grab
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
table="$(build/bench/gstreamer/bench/orvane_gst_bench --repetitions "$repetitions")"
echo "$table"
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
    echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'); load average before the run: $load_before."
    echo "Run: \`gstreamer/bench/run_bench.sh\` ($repetitions interleaved rounds; each figure is their median)."
    echo "One camera of the camera runner at rate 0; the pipelines are timed at the sink from the tenth"
    echo "buffer to the last, the grab tool by its own summary. orvanesrc copies each frame once (in row"
    echo "stripes over helper threads from 1 MiB) and drops what the pipeline cannot take."
    echo
    sed -n '/^|/p' <<<"$table"
  } >bench/RESULTS.md.new
  mv bench/RESULTS.md.new bench/RESULTS.md
  echo "run_bench: recorded in bench/RESULTS.md"
fi
