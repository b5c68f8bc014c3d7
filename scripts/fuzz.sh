#!/usr/bin/env bash
# Builds the libFuzzer targets of the parsers (preset "fuzz", clang) and runs each for SECONDS
# (default 60) on its seed corpus from tests/fuzz/corpus. New inputs and crash files go to
# build/fuzz/runs/<target>/, never into the repository. Ends with one line per target and exits
# non-zero when any target found something.
# Usage: scripts/fuzz.sh [SECONDS]   FUZZ_JOBS=N runs N targets side by side (default 1);
#        FUZZ_TARGETS="table ini" runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${FUZZ_JOBS:-1}

bash scripts/setup.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

bin=build/fuzz/tests/fuzz
# A smaller quarantine than the default: the parsers allocate much and briefly (a code page
# converter per text), and recycling memory sooner keeps the runs several times faster.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}
runs=build/fuzz/runs
if [[ -n ${FUZZ_TARGETS:-} ]]; then
    read -r -a targets <<<"$FUZZ_TARGETS"
else
    targets=()
    for dir in tests/fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

run_target() {
    local name=$1 dir=$runs/$1
    mkdir -p "$dir/corpus" "$dir/crashes"
    rm -f "$dir/crashes"/* "$dir/summary"
    # The scratch corpus comes first: libFuzzer writes what it finds there, and keeps it for the
    # next run; the seeds are only read.
    local status=0
    "$bin/fuzz_$name" "$dir/corpus" "tests/fuzz/corpus/$name" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/crashes/" >"$dir/log" 2>&1 || status=$?
    local executions
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
    [[ -n $executions ]] || executions=$(grep -o '^#[0-9]*' "$dir/log" | tail -n 1 | tr -d '#')
    local found
    found=$(find "$dir/crashes" -type f | head -n 1)
    if [[ -n $found ]]; then
        echo "$name: ${executions:-0} executions, FOUND: $found" >"$dir/summary"
    elif ((status != 0)); then
        echo "$name: ${executions:-0} executions, FOUND: exit status $status, see $dir/log" >"$dir/summary"
    else
        echo "$name: ${executions:-0} executions, clean" >"$dir/summary"
    fi
    cat "$dir/summary"
}

echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, ${jobs} at a time"
running=0
for name in "${targets[@]}"; do
    [[ -x $bin/fuzz_$name ]] || { echo "no fuzz target $name" >&2; exit 2; }
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$name" >/dev/null &
    running=$((running + 1))
done
wait

echo "--- fuzz results (${seconds} s each) ---"
failed=0
for name in "${targets[@]}"; do
    if [[ -f $runs/$name/summary ]]; then
        cat "$runs/$name/summary"
        grep -q ', clean$' "$runs/$name/summary" || failed=1
    else
        echo "$name: did not finish, see $runs/$name/log"
        failed=1
    fi
done
exit "$failed"
