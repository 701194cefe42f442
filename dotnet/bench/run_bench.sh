#!/usr/bin/env bash
# Builds the managed frame benchmark in the bench preset (Release) and runs it on Mono and, where the
# .NET SDK is installed, on its runtime twice: with the facade's net8.0 build (function-pointer frame
# entry) and with its netstandard2.0 build (delegate entry). --quick for a short run, --record to
# replace the sections "The .NET facade on Mono" and "The .NET facade on the .NET SDK's runtime" of
# bench/RESULTS.md with this run's tables (scripts/bench --record keeps them). The figures are
# measurements: a missed target does not fail the run.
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
native_dir="$PWD/build/bench/dotnet"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
mono_table="$(LC_ALL=C.UTF-8 mono "$native_dir/OrvaneIFCli.Bench.exe" "${quick[@]}")"
echo "$mono_table"

sdk_tables=()
if command -v dotnet >/dev/null; then
  export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 MSBUILDDISABLENODEREUSE=1 UseSharedCompilation=false
  for facade in net8.0 netstandard2.0; do
    out="$native_dir/sdk-bench-$facade"
    framework=()
    [ "$facade" = netstandard2.0 ] && framework=(-p:OrvaneFacadeFramework=netstandard2.0)
    dotnet build dotnet/bench/OrvaneIFCli.Bench.csproj -nologo -v:q -c Release "-p:OrvaneBuildDir=$out" \
      "-p:OrvaneNativeDir=$native_dir" "${framework[@]}" >/dev/null
    table="$(LC_ALL=C.UTF-8 dotnet "$out/bin/OrvaneIFCli.Bench/Release/net10.0/OrvaneIFCli.Bench.dll" "${quick[@]}")"
    echo "$table"
    sdk_tables+=("$table")
  done
else
  echo "run_bench: no .NET SDK (dotnet) on PATH: the figures on its runtime are left out"
fi

if [ "$record" -eq 1 ]; then
  mono_section="## The .NET facade on Mono"
  sdk_section="## The .NET facade on the .NET SDK's runtime"
  others=$(awk -v a="$mono_section" -v b="$sdk_section" '/^## / { skip = ($0 == a || $0 == b) } !skip' bench/RESULTS.md)
  machine="Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
  {
    printf '%s\n' "$others"
    echo
    echo "$mono_section"
    echo
    echo "$machine; $(mono --version | head -1)."
    echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'); load average before the run: $load_before."
    echo "Run: \`dotnet/bench/run_bench.sh\` (the first round warms up and is dropped; each figure is the median of the rest)."
    echo "Both frame routes are fed by the camera runner at rate 0 with 32×32 8-bit frames; the baseline is"
    echo "a runner callback of the program's own calling a reverse P/Invoke delegate whose two string"
    echo "parameters the runtime marshals (\`dotnet/bench/bare_callback_route.cpp\`)."
    echo
    sed -n '/^|/p' <<<"$mono_table"
    if [ ${#sdk_tables[@]} -gt 0 ]; then
      echo
      echo "$sdk_section"
      echo
      echo "$machine; .NET SDK $(dotnet --version), $(sed -n '1s/ (CLR.*//p' <<<"${sdk_tables[0]}")."
      echo "The same program and run as above, built with the SDK (\`dotnet/bench/OrvaneIFCli.Bench.csproj\`), once"
      echo "with the facade's net8.0 build, whose frame entry is an \`UnmanagedCallersOnly\` function reached"
      echo "through a function pointer, and once with its netstandard2.0 build, whose entry is a delegate."
      for table in "${sdk_tables[@]}"; do
        echo
        echo "$(sed -n '1s/.*facade built for \([^;]*\);.*/Facade built for \1:/p' <<<"$table")"
        echo
        sed -n '/^|/p' <<<"$table"
      done
    fi
  } >bench/RESULTS.md.new
  mv bench/RESULTS.md.new bench/RESULTS.md
  echo "run_bench: recorded in bench/RESULTS.md"
fi
