# SPDX-License-Identifier: MIT
# Sourced by the scripts in this folder: require_packages "probe package" ...
# installs, with apt-get (as root), the Debian packages whose probe is missing.
# A probe is a command name, or an absolute path to a file the package brings.
require_packages() {
  local pair probe package missing=()
  for pair in "$@"; do
    probe=${pair% *} package=${pair#* }
    if [[ $probe == /* ]]; then [[ -e $probe ]] || missing+=("$package")
    else command -v "$probe" >/dev/null 2>&1 || missing+=("$package"); fi
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}" >&2
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}" >/dev/null
  fi
}
