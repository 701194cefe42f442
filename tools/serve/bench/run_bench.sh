#!/usr/bin/env bash
# Builds the serve tool and the GStreamer plugin in the bench preset (Release) and measures, on one
# 640x480 8-bit grey camera at a fixed rate, the frames per second each client receives and the server's
# CPU time per camera frame and client, for 1, 2 and 4 raw clients over UDP, beside a plain
# `gst-launch-1.0 orvanesrc ! videoconvert ! rtpvrawpay ! udpsink` pipeline to one client (the same
# conversion to I420 the server makes for grey, so the difference is the server library's cost).
# Options: --repetitions N (default 3) interleaved rounds, each figure their median; --rate FPS (default
# 100); --seconds S (default 5) measured after 2 s of warm-up; --record replaces the section "The serve
# tool" of bench/RESULTS.md with this run's table. A missed target does not fail the run.
set -euo pipefail
cd "$(dirname "$0")/../../.."
repetitions=3
rate=100
seconds=5
record=0
while [ $# -gt 0 ]; do
  case "$1" in
    --repetitions) repetitions="$2"; shift ;;
    --rate) rate="$2"; shift ;;
    --seconds) seconds="$2"; shift ;;
    --record) record=1 ;;
    *) echo "run_bench: unknown option $1 (see the head of $0)" >&2; exit 2 ;;
  esac
  shift
done
cmake --preset bench >/dev/null
cmake --build --preset bench -j "${ORVANE_JOBS:-4}" --target orvane_serve orvane_gst_plugin
serve=build/bench/tools/serve/orvane_serve
export GST_PLUGIN_PATH="$PWD/build/bench/gstreamer"
work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-serve-bench.XXXXXX")"
export GST_REGISTRY="$work/registry.bin"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
config="{\"cameras\":[{\"id\":\"cam\",\"width\":640,\"height\":480,\"channels\":1,\"bitDepth\":8,\"frameRate\":$rate}]}"
ticks=$(getconf CLK_TCK)
free_port() { python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rendered() { grep -o 'rendered: [0-9]*' "$1" | tail -1 | grep -o '[0-9]*' || echo 0; }
# Starts a receiver that counts frames into log file $2; $1 is the pipeline's head.
receiver() {
  gst-launch-1.0 -v $1 ! rtpvrawdepay ! fpsdisplaysink video-sink=fakesink text-overlay=false sync=false \
    >"$2" 2>&1 &
  pids+=($!)
}
# Measures process $1 with the receivers logging to $2...; prints "fps cpu_us_per_frame".
measure() {
  local pid="$1"; shift
  sleep 2
  local before=() after=() cpu0 cpu1 log
  for log in "$@"; do before+=("$(rendered "$log")"); done
  cpu0=$(cpu_ticks "$pid")
  sleep "$seconds"
  cpu1=$(cpu_ticks "$pid")
  for log in "$@"; do after+=("$(rendered "$log")"); done
  local frames=0 i
  for i in "${!before[@]}"; do frames=$((frames + after[i] - before[i])); done
  python3 -c "import sys; clients, frames, cpu, rate, span, tck = map(float, sys.argv[1:]);
print('%.1f %.1f' % (frames / clients / span, (cpu / tck) / (rate * span) / clients * 1e6))" \
    "$#" "$frames" "$((cpu1 - cpu0))" "$rate" "$seconds" "$ticks"
}
stop_all() {
  for pid in "${pids[@]}"; do kill -INT "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
run_pipeline() {
  local port; port=$(free_port)
  receiver "udpsrc address=127.0.0.1 port=$port caps=\"application/x-rtp,media=video,clock-rate=90000,encoding-name=RAW,sampling=YCbCr-4:2:0,depth=(string)8,width=(string)640,height=(string)480,payload=96\"" "$work/pipe.log"
  gst-launch-1.0 -q orvanesrc config="$config" ! videoconvert dither=none ! video/x-raw,format=I420 \
    ! rtpvrawpay pt=96 ! udpsink host=127.0.0.1 port="$port" sync=false >"$work/sender.log" 2>&1 &
  local sender=$!
  pids+=("$sender")
  measure "$sender" "$work/pipe.log"
  stop_all
}
run_server() {
  local clients="$1"
  "$serve" --port 0 --config-text "$config" >"$work/urls" 2>"$work/serve.log" &
  local server=$!
  pids+=("$server")
  for _ in $(seq 100); do [ -s "$work/urls" ] && break; sleep 0.05; done
  local url; url=$(head -1 "$work/urls")
  local logs=() i
  for i in $(seq "$clients"); do
    receiver "rtspsrc location=$url protocols=udp latency=200" "$work/client$i.log"
    logs+=("$work/client$i.log")
  done
  measure "$server" "${logs[@]}"
  stop_all
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A fps cpu
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq "$repetitions"); do
  for what in pipeline 1 2 4; do
    if [ "$what" = pipeline ]; then result=$(run_pipeline); else result=$(run_server "$what"); fi
    fps[$what]+="${result% *} "
    cpu[$what]+="${result#* } "
    echo "round $round, $what: $result" >&2
  done
done
figure() { tr ' ' '\n' <<<"$1" | grep . | median; }
base=$(figure "${cpu[pipeline]}")
one=$(figure "${cpu[1]}")
table=$(
  echo "| sender | clients | fps per client | server CPU per frame and client | beside |"
  echo "|---|---:|---:|---:|---|"
  echo "| \`orvanesrc ! videoconvert ! rtpvrawpay ! udpsink\` | 1 | $(figure "${fps[pipeline]}") | $base µs | |"
  for what in 1 2 4; do
    mine=$(figure "${cpu[$what]}")
    if [ "$what" = 1 ]; then
      beside=$(python3 -c "import sys; a, b = map(float, sys.argv[1:]); print('%.2f× the pipeline (target ≤ 1.2×%s)' % (a / b, '' if a / b <= 1.2 else ', not met'))" "$mine" "$base")
    else
      beside=$(python3 -c "import sys; a, b, n = map(float, sys.argv[1:]); t = a * n / b; print('%.2f× one client in all (target ≤ %d×%s)' % (t, n, '' if t <= n else ', not met'))" "$mine" "$one" "$what")
    fi
    echo "| \`orvane_serve\` | $what | $(figure "${fps[$what]}") | $mine µs | $beside |"
  done
)
echo "$table"
if [ "$record" -eq 1 ]; then
  section="## The serve tool"
  others=$(awk -v section="$section" '/^## / { skip = ($0 == section) } !skip' bench/RESULTS.md)
  {
    printf '%s\n' "$others"
    echo
    echo "$section"
    echo
    echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1);" \
         "GStreamer $(pkg-config --modversion gstreamer-1.0)."
    echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'); load average before the run: $load_before."
    echo "Run: \`tools/serve/bench/run_bench.sh\` ($repetitions interleaved rounds of $seconds s after 2 s of warm-up; each"
    echo "figure is their median). One 640×480 8-bit grey camera at $rate frames a second, sent as I420 raw video over"
    echo "UDP on loopback; CPU is the sending process's user and system time over the camera's frames and the clients."
    echo
    echo "$table"
  } >bench/RESULTS.md.new
  mv bench/RESULTS.md.new bench/RESULTS.md
fi
