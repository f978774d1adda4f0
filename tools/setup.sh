# shellcheck shell=bash
# Shared by run.sh and test.sh: install what is missing, configure, build.
# Sourced, not run.

VANTOREL_PACKAGES=(
  cmake g++ make pkg-config ca-certificates
  libcurl4-openssl-dev
  qt6-base-dev qt6-webengine-dev qt6-translations-l10n
  libgl-dev fonts-wqy-microhei
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth
)

vantorel_install() {
  local missing=()
  local p
  for p in "${VANTOREL_PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
}

vantorel_build() {
  local root="$1"
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build" -j "$(nproc)"
}
