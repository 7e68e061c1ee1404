#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   fuzz/run.sh [seconds] [target...]     (default 60 seconds, both targets)
# New inputs go to fuzz/corpus-run-<target>/ (not committed); the seeds in fuzz/corpus/<target>/
# stay as they are. A crash leaves its input in fuzz/artifacts/.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="$root/build-fuzz"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_save_load fuzz_scores)

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

mkdir -p "$here/artifacts"
status=0
for t in "${targets[@]}"; do
  mkdir -p "$here/corpus-run-$t"
  echo "== $t for ${seconds}s"
  "$build/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$here/artifacts/$t-" "$here/corpus-run-$t" "$here/corpus/$t" || status=$?
done
exit $status
