#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   fuzz/run.sh [seconds] [target...]     (default 60 seconds, every target in targets.cmake)
# New inputs go to fuzz/corpus-run-<target>/ (not committed); the seeds in fuzz/corpus/<target>/
# stay as they are. A crash leaves its input in fuzz/artifacts/ and makes the script fail.
# fuzz/<target>.dict, where there is one, gives the fuzzer the words of that target's input.
# FUZZ_WORK=DIR keeps both in DIR instead; JOBS=N builds with N jobs.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="$root/build-fuzz"
work="${FUZZ_WORK:-$here}"
seconds="${1:-60}"
shift || true
targets=("$@")

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" >/dev/null
[ ${#targets[@]} -gt 0 ] || mapfile -t targets <"$build/fuzz-targets"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"

mkdir -p "$work/artifacts"
started="$(mktemp)"
trap 'rm -f "$started"' EXIT
status=0
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus-run-$t"
  # Inputs may grow a few thousand bytes past the largest seed: a kept game's file alone is
  # larger than libFuzzer's default bound, which would leave no room for the keys after it.
  largest="$(find "$here/corpus/$t" -type f -printf '%s\n' | sort -n | tail -n 1)"
  max_len=$(( ${largest:-0} + 4096 ))
  dict=()
  [ -f "$here/$t.dict" ] && dict=(-dict="$here/$t.dict")
  echo "== $t for ${seconds}s (inputs up to $max_len bytes${dict:+, with $t.dict})"
  if ! "$build/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -max_len="$max_len" "${dict[@]}" \
      -artifact_prefix="$work/artifacts/$t-" "$work/corpus-run-$t" "$here/corpus/$t"; then
    status=1
    # The input in the log too, for a run whose folder does not outlive it.
    find "$work/artifacts" -name "$t-*" -newer "$started" | while read -r a; do
      echo "== $a:"
      od -An -tx1 -v "$a" | head -n 64
    done
  fi
done
exit $status
