#!/usr/bin/env bash
# Runs the shell blocks of README's "Serving cameras to other hosts" as written there, each in a fresh
# folder, with the built serve tool first on PATH, and checks the pictures they leave behind. It runs in a
# network namespace of its own (unshare), so that port 8554 and the address 0.0.0.0 are this test's
# alone. Arguments: README.md, the serve tool's folder.
set -euo pipefail
readme="$1"
tool_folder="$2"
if [ -z "${ORVANE_README_IN_NAMESPACE:-}" ]; then
  # Root makes the namespace directly (a chroot refuses user namespaces); other users through one.
  if [ "$(id -u)" -eq 0 ]; then namespace=(unshare -n); else namespace=(unshare -rn); fi
  if ! "${namespace[@]}" true 2>/dev/null; then
    echo "readme section: no network namespace can be made here (${namespace[*]}); not run" >&2
    exit 77
  fi
  exec env ORVANE_README_IN_NAMESPACE=1 "${namespace[@]}" "$0" "$@"
fi
ip link set lo up

work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-readme-serve.XXXXXX")"
group=""
# A block that failed half way may leave its server running: its process group goes with the test.
trap '[ -z "$group" ] || kill -- "-$group" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "readme section: $*" >&2; exit 1; }

python3 - "$readme" "$work" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
section = text.split("## Serving cameras to other hosts\n", 1)[1].split("\n## ", 1)[0]
blocks = re.findall(r"```sh\n(.*?)```", section, re.S)
if len(blocks) != 2:
    sys.exit("expected 2 shell blocks in the section, found %d" % len(blocks))
for number, block in enumerate(blocks, 1):
    open("%s/block%d.sh" % (sys.argv[2], number), "w").write(block)
PY

check_png() {
  python3 - "$1" <<'PY' || fail "$1 is not a 640x480 PNG"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
assert struct.unpack(">II", data[16:24]) == (640, 480)
PY
}

export PATH="$tool_folder:$PATH"
for block in 1 2; do
  mkdir "$work/run$block"
  # As a user types them: each line runs whatever the one before did. What a block must leave behind
  # (its picture, the server's clean stop) is checked after it.
  (cd "$work/run$block" && exec setsid bash "$work/block$block.sh") >"$work/out$block" 2>&1 &
  group=$!
  wait "$group" || true
  kill -- "-$group" 2>/dev/null && { cat "$work/out$block" >&2; fail "block $block left its server running"; }
  group=""
  grep -q "orvane_serve: stopped: every client told, every camera's runner disposed" "$work/out$block" \
    || { cat "$work/out$block" >&2; fail "block $block: the server did not stop cleanly"; }
done
check_png "$work/run1/cam0.png"
check_png "$work/run2/cam1.png"
grep -q "joined camera 'cam1'" "$work/out2" || fail "block 2: no client joined cam1"
echo "readme section: both blocks ran; cam0.png and cam1.png are 640x480 pictures"
