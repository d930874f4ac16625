#!/usr/bin/env bash
# A fuzz run of the call decoder and of documentos.emitir under AddressSanitizer
# and UBSan (bench/fuzz_emissao.cpp): builds the program in build/fuzz (the
# sanitizer flags of the asan preset, with the benchmark folder on) and runs it
# for the given seconds (180 by default), with an optional seed. Not run by CTest.
#   scripts/fuzz-emissao.sh [seconds] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset asan -B build/fuzz -DMERCALO_BENCH=ON -DMERCALO_WEB_EMBUTIR=OFF >/dev/null
cmake --build build/fuzz --target fuzz_emissao -j"${JOBS:-3}"
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec build/fuzz/bench/fuzz_emissao "$@"
