#!/usr/bin/env bash
# Builds the managed frame benchmark in the bench preset (Release) and runs it on Mono; --quick for a
# short run, --record to replace the section "The .NET facade on Mono" of bench/RESULTS.md with this
# run's table (scripts/bench --record keeps that section). The figures are measurements: a missed target
# does not fail the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
quick=()
record=0
for argument in "$@"; do
  case "$argument" in
    --quick) quick=(--quick) ;;
    --record) record=1 ;;
    *) echo "run_bench: unknown option $argument (see the head of $0)" >&2; exit 2 ;;
  esac
done
cmake --preset bench >/dev/null
cmake --build --preset bench --target orvane_dotnet_bench_program
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
table="$(LC_ALL=C.UTF-8 mono build/bench/dotnet/OrvaneIFCli.Bench.exe "${quick[@]}")"
echo "$table"
if [ "$record" -eq 1 ]; then
  section="## The .NET facade on Mono"
  others=$(awk -v section="$section" '/^## / { skip = ($0 == section) } !skip' bench/RESULTS.md)
  {
    printf '%s\n' "$others"
    echo
    echo "$section"
    echo
    echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1); $(mono --version | head -1)."
    echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'); load average before the run: $load_before."
    echo "Run: \`dotnet/bench/run_bench.sh\` (the first round warms up and is dropped; each figure is the median of the rest)."
    echo "Both frame routes are fed by the camera runner at rate 0 with 32×32 8-bit frames; the baseline is"
    echo "a runner callback of the program's own calling a reverse P/Invoke delegate whose two string"
    echo "parameters the runtime marshals (\`dotnet/bench/bare_callback_route.cpp\`)."
    echo
    sed -n '/^|/p' <<<"$table"
  } >bench/RESULTS.md.new
  mv bench/RESULTS.md.new bench/RESULTS.md
  echo "run_bench: recorded in bench/RESULTS.md"
fi
