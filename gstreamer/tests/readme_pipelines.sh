#!/usr/bin/env bash
# Runs README's three orvanesrc pipelines as written there (the TCP sender with num-buffers, so that it
# ends, and the receiver writing PNG files instead of opening a window) in a fresh folder, and checks what
# each one leaves behind. GST_PLUGIN_PATH must name the folder of the built plugin.
set -euo pipefail
work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-readme-pipelines.XXXXXX")"
cleanup() {
  if [ -n "${sender:-}" ]; then kill "$sender" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
fail() { echo "readme pipelines: $*" >&2; exit 1; }

# 1. Ten frames of cam0 as PNG files.
gst-launch-1.0 -q orvanesrc num-buffers=10 ! pngenc ! multifilesink location=cam0_%05d.png
[ "$(ls cam0_*.png | wc -l)" -eq 10 ] || fail "pipeline 1 wrote $(ls cam0_*.png | wc -l) PNG files, not 10"
[ -s cam0_00009.png ] || fail "pipeline 1 left cam0_00009.png empty"

# 2. cam1 recorded as Theora video in Ogg, then decoded again to its 150 frames.
gst-launch-1.0 -q orvanesrc camera-id=cam1 num-buffers=150 ! videoconvert ! theoraenc ! oggmux ! filesink location=cam1.ogv
decoded="$(gst-launch-1.0 -m filesrc location=cam1.ogv ! oggdemux ! theoradec ! fakesink 2>&1)" || fail "cam1.ogv does not decode"
grep -q "EOS" <<<"$decoded" || fail "decoding cam1.ogv never reached its end"

# 3. Frames to another process over TCP on this machine, on a free port. The sender streams for three
#    seconds; the receiver retries until the sender listens, and ends when the sender's stream does.
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
gst-launch-1.0 -q orvanesrc num-buffers=90 ! tcpserversink host=127.0.0.1 port="$port" &
sender=$!
for _ in $(seq 100); do
  if gst-launch-1.0 -q tcpclientsrc host=127.0.0.1 port="$port" \
       ! rawvideoparse format=gray8 width=640 height=480 framerate=30/1 \
       ! pngenc ! multifilesink location=tcp_%05d.png 2>/dev/null; then
    break
  fi
  sleep 0.1
done
wait "$sender" || fail "the TCP sender failed"
sender=
count="$(ls tcp_*.png 2>/dev/null | wc -l)"
[ "$count" -ge 1 ] || fail "the TCP receiver wrote no frame"
echo "readme pipelines: 10 PNG files, cam1.ogv decoded, $count frames over TCP"
