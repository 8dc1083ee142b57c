#!/usr/bin/env bash
# build.sh's wait for the package manager's lock, with a stand-in for apt-get that finds the lock
# held a given number of times.
set -uo pipefail
source "$(dirname "$0")/../tools/apt-lock-wait.sh"
OSTREL_APT_POLL=0.1

calls=0
locked=0
other=""
fake_apt_get() {
    calls=$((calls + 1))
    if [ "$calls" -le "$locked" ]; then
        echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242" \
            "(unattended-upgr)" >&2
        return 100
    fi
    if [ -n "$other" ]; then
        echo "E: $other" >&2
        return 100
    fi
    echo "W: a warning that must stay visible" >&2
    echo installed
}

passed=0
failed=0
check() { # name condition...
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $case: $name" >&2
        echo "  status $status, $calls calls; stderr:" >&2
        sed 's/^/  | /' "$err" >&2
    fi
}
err=$(mktemp)
out=$(mktemp)
trap 'rm -f "$err" "$out"' EXIT

# name | times the lock is held | other error | seconds to wait | status | calls (0: several,
# for the whole time)
# | what stderr says once | what stderr never says
while IFS='|' read -r case locked other OSTREL_APT_WAIT want_status want_calls says never; do
    [ -n "$case" ] || continue
    calls=0
    status=0
    started=$(apt_lock_clock_ms)
    run_waiting_for_apt_lock fake_apt_get install >"$out" 2>"$err" || status=$?
    elapsed=$(( $(apt_lock_clock_ms) - started ))
    check "status" [ "$status" -eq "$want_status" ]
    if [ "$want_calls" -gt 0 ]; then
        check "tries" [ "$calls" -eq "$want_calls" ]
    else
        check "tries again" [ "$calls" -ge 2 ]
        check "waits the time" [ "$elapsed" -ge $(( OSTREL_APT_WAIT * 1000 )) ]
    fi
    check "says: $says" [ "$(grep -cF -- "$says" "$err")" -eq 1 ]
    [ -z "$never" ] || check "never says: $never" [ "$(grep -cF -- "$never" "$err")" -eq 0 ]
    if [ "$want_status" -eq 0 ]; then
        check "output passes" [ "$(cat "$out")" = installed ]
    fi
done <<'CASES'
free at once|0||5|0|1|a warning that must stay visible|waiting
held, then free|3||5|0|4|another package manager is running (process 4242 (unattended-upgr)); waiting for it, up to 5 s|Could not get lock
held too long|1000000||2|100|0|still held after 2 s|
another error fails at once|0|Unable to locate package nosuch|5|100|1|Unable to locate package nosuch|waiting
held, then another error|2|Unable to locate package nosuch|5|100|3|Unable to locate package nosuch|still held
CASES

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
