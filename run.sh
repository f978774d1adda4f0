#!/usr/bin/env bash
# Installs what is missing, builds, then opens the main window; with
# arguments it runs vantorel-cli with them instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$root/tools/setup.sh"
vantorel_install
vantorel_build "$root" >&2

if [ $# -gt 0 ]; then
  exec "$root/build/src/vantorel-cli" "$@"
fi
if [ ! -x "$root/build/src/ui/vantorel" ]; then
  echo "The window is not built yet; use ./run.sh PAGE_URL SAVE_PATH for the command line." >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_CHROMIUM_FLAGS:-}" ]; then
  export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox
fi
exec "$root/build/src/ui/vantorel"
