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

# Installs the given packages that are missing (all of VANTOREL_PACKAGES
# when none are given).
vantorel_install() {
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${VANTOREL_PACKAGES[@]}")
  local missing=()
  local p
  for p in "${wanted[@]}"; do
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

# Parallel jobs: VANTOREL_JOBS when set, else the processors this process may
# use, capped by a cgroup CPU quota where there is one (containers often show
# every processor of the host).
vantorel_jobs() {
  if [ -n "${VANTOREL_JOBS:-}" ]; then
    echo "$VANTOREL_JOBS"
    return
  fi
  local jobs quota period
  jobs="$(nproc)"
  if [ -r /sys/fs/cgroup/cpu.max ]; then
    read -r quota period </sys/fs/cgroup/cpu.max || true
    if [ "${quota:-max}" != max ] && [ "${period:-0}" -gt 0 ]; then
      quota=$(((quota + period - 1) / period))
      [ "$quota" -lt "$jobs" ] && jobs="$quota"
    fi
  fi
  echo "$jobs"
}

vantorel_build() {
  local root="$1"
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build" -j "$(vantorel_jobs)"
}
