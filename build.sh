#!/bin/sh
# Installs what is missing, builds, then starts the program or runs every test.
#   ./build.sh run [image files...]    build and start Markwell
#   ./build.sh test                     build and run the whole test suite, then build it
#                                       again with sanitizers and run it there too
set -eu

cd "$(dirname "$0")"

. tools/packages.sh
packages=$build_packages

action=${1:-run}
[ $# -gt 0 ] && shift
case "$action" in
    run) ;;
    test) packages="$packages $test_packages" ;;
    *) echo "usage: $0 run [image files...] | test" >&2; exit 2 ;;
esac

sh tools/install-missing.sh $packages

build_dir=${MARKWELL_BUILD_DIR:-build}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DMARKWELL_WERROR=$werror
cmake --build "$build_dir" --parallel "$(nproc)"

case "$action" in
    run)
        # Without files of your own, the window starts with the sample photos listed.
        [ $# -eq 0 ] && set -- "$build_dir"/bin/samples/*.jpg
        exec "$build_dir/bin/markwell" "$@" ;;
    test)
        ctest --test-dir "$build_dir" --output-on-failure --no-tests=error --parallel "$(nproc)"

        # The same suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
        # (the fuzz targets' seed runs included). -O1 keeps it quick while the stacks stay
        # readable. Any report stops the program, so it fails its test.
        sanitize_dir="${build_dir}-sanitize"
        cmake -S . -B "$sanitize_dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
            -DMARKWELL_SANITIZE=address,undefined -DMARKWELL_WERROR=$werror
        cmake --build "$sanitize_dir" --parallel "$(nproc)"
        # Leaks are checked too, except those the suppressions file lists: memory that
        # Qt, fontconfig and DevIL keep until the process ends, by design.
        ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1" \
        LSAN_OPTIONS="suppressions=$(pwd)/tests/sanitizer-leaks.supp:print_suppressions=0" \
        UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
            exec ctest --test-dir "$sanitize_dir" --output-on-failure --no-tests=error --parallel "$(nproc)" ;;
esac
