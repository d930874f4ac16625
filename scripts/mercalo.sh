#!/usr/bin/env bash
# Installs what is missing, builds the release executable and starts Mercalo.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/instalar-dependencias.sh
cmake --preset release
cmake --build --preset release --target mercalo
exec ./build/release/mercalo "$@"
