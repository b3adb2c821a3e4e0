#!/bin/sh
# Runs one fuzz target for a while: fuzz/run.sh <target> [seconds, default 600]
#   targets: scale_reply dbf_table settings_file report_template
# Builds the fuzzers in build-fuzz (clang) when needed. New inputs go to build-fuzz/work/<target>
# (the seeds in fuzz/corpus/<target> are only read); a failing input is written to
# build-fuzz/findings/<target>/ and belongs, once mended, in fuzz/regressions/<target>/.
set -eu
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/run.sh <target> [seconds]}
seconds=${2:-600}
case $target in
scale_reply) max_len=512 ;;
dbf_table | report_template) max_len=8192 ;;
settings_file) max_len=4096 ;;
*) echo "unknown target $target" >&2; exit 2 ;;
esac

if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSCALES_FUZZ=ON \
        -DSCALES_BUILD_TESTS=OFF -DSCALES_BUILD_BENCH=OFF
fi
cmake --build build-fuzz --target "fuzz_$target"

mkdir -p "build-fuzz/work/$target" "build-fuzz/findings/$target"
set -- "build-fuzz/work/$target" "fuzz/corpus/$target"
if [ -d "fuzz/regressions/$target" ]; then
    set -- "$@" "fuzz/regressions/$target"
fi
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=fuzz/lsan.supp:print_suppressions=0
exec build-fuzz/fuzz/"fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target/" "$@"
