#!/usr/bin/env bash
# Installs the real pages and stylesheets that bench_scan reads, and links or
# copies them into bench/data-cache/ (kept out of git). Nothing of them is
# stored in the repository.
#
#   bench/setup.sh             # as root, or with sudo for the Debian package
#   VANTOREL_BENCH_DATA=/tmp/vantorel-bench bench/setup.sh   # another folder
#
# What ends up there:
#   contents.html        python3-doc's contents.html (2.5 MB), a link
#   genindex-all.html    python3-doc's genindex-all.html (1.7 MB), a link
#   bootstrap.css        bootstrap 5.2.3 dist/css/bootstrap.css (238 KB)
#   minified.css         1.4 MB of real minified stylesheets, one after another:
#                        bootstrap 5.3.9's eight dist/css/*.min.css,
#                        @mdi/font's materialdesignicons.min.css,
#                        fontawesome-free's all.min.css and v4-shims.min.css,
#                        bootstrap 5.2.3's bootstrap.min.css
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=${VANTOREL_BENCH_DATA:-$here/data-cache}
mkdir -p "$cache"

# Versions are pinned so that the figures in bench/README.md can be repeated.
bootstrap_old=bootstrap@5.2.3
bootstrap_new=bootstrap@5.3.9
mdi=@mdi/font@7.4.47
fontawesome=@fortawesome/fontawesome-free@6.7.2

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "needs root: $*" >&2
    exit 1
  fi
}

# --- the documentation pages (Debian python3-doc) ---------------------------
if ! dpkg -s python3-doc >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get install -y -qq python3-doc >/dev/null ||
    { as_root apt-get update -qq && as_root apt-get install -y -qq python3-doc >/dev/null; }
fi
# /usr/share/doc/python3/html is a link into the versioned package
# (python3.11-doc on Debian 12); take whichever file the packages hold.
find_doc_page() {
  local name=$1 p
  for p in /usr/share/doc/python3/html/"$name" /usr/share/doc/python3.*/html/"$name"; do
    [ -f "$p" ] && { readlink -f "$p"; return 0; }
  done
  echo "python3-doc is installed but holds no $name" >&2
  return 1
}
ln -sfn "$(find_doc_page contents.html)" "$cache/contents.html"
ln -sfn "$(find_doc_page genindex-all.html)" "$cache/genindex-all.html"

# --- the stylesheets (npm registry tarballs, unpacked only) -----------------
if [ ! -s "$cache/bootstrap.css" ] || [ ! -s "$cache/minified.css" ]; then
  command -v npm >/dev/null 2>&1 || { echo "npm is missing: apt-get install -y npm" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent "$bootstrap_old" "$bootstrap_new" "$mdi" "$fontawesome" >/dev/null)
  unpack() {  # unpack <tarball glob> <folder>
    mkdir -p "$work/$2"
    tar -xzf "$(ls "$work"/$1)" -C "$work/$2" --strip-components=1
  }
  unpack 'bootstrap-5.2.3.tgz' b523
  unpack 'bootstrap-5.3.9.tgz' b539
  unpack 'mdi-font-*.tgz' mdi
  unpack 'fortawesome-fontawesome-free-*.tgz' fa

  cp "$work/b523/dist/css/bootstrap.css" "$cache/bootstrap.css"
  {
    for f in bootstrap bootstrap.rtl bootstrap-grid bootstrap-grid.rtl bootstrap-reboot bootstrap-reboot.rtl \
      bootstrap-utilities bootstrap-utilities.rtl; do
      cat "$work/b539/dist/css/$f.min.css"
      echo
    done
    cat "$work/mdi/css/materialdesignicons.min.css"
    echo
    cat "$work/fa/css/all.min.css"
    echo
    cat "$work/fa/css/v4-shims.min.css"
    echo
    cat "$work/b523/dist/css/bootstrap.min.css"
  } >"$cache/minified.css.part"
  mv "$cache/minified.css.part" "$cache/minified.css"
fi

for f in contents.html genindex-all.html bootstrap.css minified.css; do
  printf '%10d  %s\n' "$(stat -L -c %s "$cache/$f")" "$cache/$f"
done
