#!/usr/bin/env bash
# Compiles everything (program, tests, benchmarks) without unity batches, in
# build/sem-unity: a source that uses a header it does not include compiles in
# a batch that happens to hold the include, and fails here. The front-end is not
# built (its files play no part in this check). ccache keeps a second run cheap.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/sem-unity -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=OFF \
      -DMERCALO_WEB_EMBUTIR=OFF > /dev/null
cmake --build build/sem-unity "$@"
