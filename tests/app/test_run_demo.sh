#!/usr/bin/env bash
# tools/run.sh on a build with the placeholder log-in address: it starts the
# demo shop, the program loads the demo's sign-in page, and the demo shop is
# gone once the program has ended.
#   test_run_demo.sh <build folder>
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- run.sh said:" >&2
    cat "$scratch/out" >&2 || true
    echo "--- the demo shop's log:" >&2
    cat "$scratch/demo.log" >&2 || true
    exit 1
}

# The program ends by itself once its first page has been handled. A runtime
# folder of its own keeps an Orvanta the user runs out of the test.
mkdir -m 700 "$scratch/runtime"
status=0
ORVANTA_BUILD_DIR="$build" ORVANTA_DEMO_LOG="$scratch/demo.log" ORVANTA_QUIT_AFTER_FIRST_PAGE=1 \
    XDG_RUNTIME_DIR="$scratch/runtime" \
    "$top/tools/run.sh" >"$scratch/out" 2>&1 </dev/null || status=$?
[ "$status" -eq 0 ] || fail "run.sh ended with status $status"

address="$(grep -o 'demo shop at http://127\.0\.0\.1:[0-9]*/login' "$scratch/out" | head -n 1)" \
    || fail "run.sh did not say where the demo shop is"
address="${address#demo shop at }"
grep -q 'Sign in as "shop" with the password "secret"' "$scratch/out" \
    || fail "run.sh did not give the demo's sign-in"
grep -q '"GET /login HTTP/1.1" 200' "$scratch/demo.log" \
    || fail "the demo shop's log does not show its sign-in page loaded"

# run.sh waits for the demo shop before it returns, so the port is closed now.
port="${address#http://127.0.0.1:}"
port="${port%/login}"
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    fail "the demo shop at $address still answers after the program ended"
fi
echo "OK: the demo shop served $address and stopped with the program"
