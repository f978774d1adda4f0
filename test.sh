#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (window tests under
# Xvfb). Prints CTest's summary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$root/tools/setup.sh"
vantorel_install
vantorel_build "$root"

if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_CHROMIUM_FLAGS:-}" ]; then
  export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox
fi
cd "$root/build"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$(vantorel_jobs)" "$@"
