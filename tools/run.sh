#!/usr/bin/env bash
# Builds Orvanta and starts it. Installs missing Debian packages first.
#   tools/run.sh [orvanta's own arguments]
# A build without a real log-in address (ORVANTA_LOGIN_URL left at its
# placeholder), started without arguments, opens a demo shop: the fake
# back-office on loopback, which stops when the program exits.
#   ORVANTA_BUILD_DIR  use this configured build folder as it is
#   ORVANTA_DEMO_LOG   where the demo shop logs its requests
#   ORVANTA_DEMO_ITEM_DELAY  milliseconds the demo shop takes for an item page
#                      (700: a few items a second, slow enough to try 停止 and
#                      続行; 0 for as fast as it goes)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/tools/setup.sh"

if [ -n "${ORVANTA_BUILD_DIR:-}" ]; then
    build="$ORVANTA_BUILD_DIR"
else
    build="$top/build/release"
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_BENCH=OFF
fi
cmake --build "$build" --target orvanta

if [ "$#" -gt 0 ] || ! grep -qx 'ORVANTA_LOGIN_URL_IS_PLACEHOLDER:INTERNAL=ON' "$build/CMakeCache.txt"; then
    exec "$build/app/orvanta" "$@"
fi

demo_log="${ORVANTA_DEMO_LOG:-$build/demo-shop.log}"
# The demo shop stops at the end of its stdin, so it goes with this script
# however the script ends; the trap only makes the ending orderly.
demo_delay="${ORVANTA_DEMO_ITEM_DELAY:-700}"
case "$demo_delay" in
    ''|*[!0-9]*) echo "ORVANTA_DEMO_ITEM_DELAY must be a number of milliseconds, not '$demo_delay'." >&2
        exit 2 ;;
esac
coproc DEMO { exec python3 "$top/tests/fakeoffice/fakeoffice.py" --items 36 --per-page 12 \
    --demo --item-delay "$demo_delay" --verbose 2>"$demo_log"; }
demo_pid="$DEMO_PID"
demo_in="${DEMO[1]}"
demo_out="${DEMO[0]}"
stop_demo() {
    exec {demo_in}>&-
    wait "$demo_pid" 2>/dev/null || true
}
trap stop_demo EXIT
if ! read -r ready address <&"$demo_out" || [ "$ready" != READY ]; then
    echo "The demo shop did not start; its log is $demo_log." >&2
    exit 1
fi

cat <<TEXT
Orvanta opens a demo shop at $address/login
(this build has no real back-office log-in address; 36 items, each page
answering in $demo_delay ms; request log in $demo_log).
Sign in as "shop" with the password "secret", press 開始 (Start) on the item
list and choose a file; 停止 (Stop) and 続行 (Continue) can be tried while it
walks. After a whole walk the shop changes a few items: open the item list
again ($address/rms/item/first in the address box) and walk to the same file
to see them in the change report.
The demo shop stops when Orvanta closes.
TEXT
status=0
"$build/app/orvanta" "$address/login" || status=$?
exit "$status"
