#!/bin/sh
# Makes the peer crawler runnable in DEST: Debian's node, npm and chromium when
# missing (only the benchmark needs them), then the peer and its locked packages.
#   prepare.sh SOURCE-DIR DEST-DIR
set -eu
SRC=$1
DEST=$2

missing=""
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
[ -x /usr/bin/chromium ] || missing="$missing chromium"
if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "prepare.sh: the peer needs the Debian packages$missing; install them as root." >&2
        exit 1
    fi
    echo "prepare.sh: installing$missing" >&2
    apt-get update -qq >&2 || true
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >&2
fi

mkdir -p "$DEST"
for f in package.json package-lock.json walk-peer.js; do
    cp "$SRC/$f" "$DEST/$f"
done
# npm ci again only when the lock file changed since the last install.
if ! cmp -s "$DEST/package-lock.json" "$DEST/node_modules/.installed-lock" 2>/dev/null; then
    (cd "$DEST" && npm ci --no-audit --no-fund --loglevel=error >&2)
    cp "$DEST/package-lock.json" "$DEST/node_modules/.installed-lock"
fi
