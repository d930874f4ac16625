#!/usr/bin/env bash
# Installs the Debian packages Mercalo needs to build, run and test.
# Idempotent: packages already present are left alone. Run as root.
set -euo pipefail

PACOTES=(
  build-essential cmake ninja-build ccache pkg-config git
  libsqlite3-dev sqlite3 nlohmann-json3-dev libssl-dev libargon2-dev libsodium-dev
  zlib1g-dev libbrotli-dev libasio-dev freetds-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils
  libwebkit2gtk-4.1-dev xvfb xauth xdotool
  chromium
  openssl ca-certificates curl
  python3-aiosmtpd
  mono-mcs mono-runtime libmono-system-data4.0-cil
)

em_falta=()
for p in "${PACOTES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    em_falta+=("$p")
  fi
done

# The front-end's tools run on Debian 12's own Node.js (18) and newer. A Node.js
# put on the machine by other means (with its own npm) is used as it is.
command -v node >/dev/null 2>&1 || em_falta+=(nodejs)
command -v npm >/dev/null 2>&1 || em_falta+=(npm)

if [ ${#em_falta[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Faltam pacotes (${em_falta[*]}); execute este script como root." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${em_falta[@]}"
fi
