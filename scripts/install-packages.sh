#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet, for the
# scripts that need them. Prints one line; apt's own output goes to build/logs/packages.log, named
# if anything fails.
# Usage: scripts/install-packages.sh PACKAGE...
set -euo pipefail
cd "$(dirname "$0")/.."

packages=("$@")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "tamvisk: packages: all ${#packages[@]} present"
  exit 0
fi

mkdir -p build/logs
log=$(realpath build/logs/packages.log)
echo "tamvisk: packages: installing ${#missing[@]} missing and what they need, a few minutes (log: $log)"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
start=$SECONDS
# Another apt run holding the lock is waited for rather than failed on.
if ! { "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update &&
       DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 \
         install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  echo "tamvisk: packages: installing failed; the last lines of $log:" >&2
  tail -n 15 "$log" >&2
  exit 1
fi
echo "tamvisk: packages: installed in $((SECONDS - start)) s"
