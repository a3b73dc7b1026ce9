#!/bin/sh
# Installs the Debian packages named on the command line that are missing.
# Usage: scripts/deps.sh PACKAGE...
set -eu
missing=""
for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# Another install may hold the package locks for a while: wait for it.
lock="-o DPkg::Lock::Timeout=600"
$SUDO apt-get $lock update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get $lock install -y -q $missing
