#!/bin/sh
# Fuzzes the parsers of files users hand us with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, starting from the seed corpora in tests/fuzz/corpus.
#   tools/fuzz.sh [TARGET] [SECONDS]
# TARGET is config, language, probe or all (the default); SECONDS is the time given to
# each target (default 120). The build goes to build-fuzz/ (or $MARKWELL_FUZZ_DIR); new
# inputs the fuzzer finds go to its corpus/ folder there, never into the checked-in seeds,
# and an input that crashes is saved beside them and named at the end.
set -eu

cd "$(dirname "$0")/.."

target=${1:-all}
seconds=${2:-120}
case "$target" in
    all) targets="config language probe" ;;
    config | language | probe) targets=$target ;;
    *) echo "usage: $0 [config|language|probe|all] [SECONDS]" >&2; exit 2 ;;
esac

. tools/packages.sh
# shellcheck disable=SC2086 # one word a package
sh tools/install-missing.sh $build_packages clang-14 libclang-rt-14-dev

build_dir=${MARKWELL_FUZZ_DIR:-build-fuzz}
cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMARKWELL_SANITIZE=address,undefined -DMARKWELL_FUZZER=ON
for name in $targets; do
    cmake --build "$build_dir" --parallel "$(nproc)" --target "fuzz_$name"
done

# Qt's and the C library's memory kept until exit is not a finding; a leak per input is.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

status=0
for name in $targets; do
    work="$build_dir/fuzz-runs/$name"
    mkdir -p "$work/corpus" "$work/crashes"
    echo "== fuzz_$name for $seconds s"
    # -timeout: an input that takes this long is a hang, reported like a crash.
    if ! "$build_dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/crashes/" -print_final_stats=1 \
        "$work/corpus" "tests/fuzz/corpus/fuzz_$name"; then
        echo "fuzz_$name failed; the input is in $work/crashes/" >&2
        status=1
    fi
done
exit $status
