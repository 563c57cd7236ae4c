#!/usr/bin/env bash
# Builds the fuzz targets (clang++, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each of them for SECONDS (default 60) from its seed corpus in fuzz/corpus.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     targets: fen loop book search (default: all)
#
# The corpus that a run grows is kept in the build folder ($QUILLFIN_FUZZ_BUILD, default
# build-fuzz/corpus/TARGET), so later runs go on from it; the committed seeds stay as they
# are. An input that makes a target fail is written to build-fuzz/findings/TARGET/ and the
# script ends with status 1; replay it with `build-fuzz/fuzz_TARGET FILE`. Each target's
# executions per second and total executions are printed at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(fen loop book search); fi
build="${QUILLFIN_FUZZ_BUILD:-$root/build-fuzz}"
jobs="$(nproc 2>/dev/null || echo 2)"

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

# Per target: the longest input, and the time one input may take before it counts as a hang.
options() {
  case "$1" in
    fen) echo "-max_len=1024 -timeout=10" ;;
    # The loop target's standard output (the engine's protocol lines) and the engine's fatal
    # messages are not wanted; libFuzzer still reports on its own copy of standard error.
    loop) echo "-max_len=16384 -timeout=30 -close_fd_mask=3" ;;
    book) echo "-max_len=4096 -timeout=10" ;;
    # The search's progress lines go to standard output, which is not wanted either.
    search) echo "-max_len=1024 -timeout=30 -close_fd_mask=1" ;;
    *) echo "unknown fuzz target: $1" >&2; exit 2 ;;
  esac
}

passed=0
failed=0
summary=()
for target in "${targets[@]}"; do
  opts="$(options "$target")"
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/fuzz_$target.log"
  mkdir -p "$corpus" "$findings"
  status=0
  # shellcheck disable=SC2086
  "$build/fuzz_$target" $opts -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$root/fuzz/corpus/$target" \
    </dev/null >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    summary+=("fuzz_$target: ${runs:-?} executions in ${seconds} s, ${rate:-?} per second, no finding")
  else
    failed=$((failed + 1))
    summary+=("fuzz_$target: FAILED (status $status), input kept in $findings; log $log")
    echo "---- fuzz_$target failed; end of its log:" >&2
    tail -n 60 "$log" >&2
  fi
done

printf '%s\n' "${summary[@]}"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
