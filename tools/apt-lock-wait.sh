# Sourced by build.sh. Runs a package manager command (apt-get, with sudo or not), and while
# another package manager holds its lock - a desktop's automatic updates often do, for minutes -
# says so and tries again, for up to OSTREL_APT_WAIT seconds (default 300), every
# OSTREL_APT_POLL seconds (default 5). Any other failure fails at once.
apt_lock_clock_ms() {
    local micro=${EPOCHREALTIME//[.,]/}
    echo $(( micro / 1000 ))
}

run_waiting_for_apt_lock() {
    local wait=${OSTREL_APT_WAIT:-300} poll=${OSTREL_APT_POLL:-5}
    local start said=0 status=0 errors holder
    start=$(apt_lock_clock_ms)
    errors=$(mktemp)
    while :; do
        status=0
        "$@" 2>"$errors" || status=$?
        if [ "$status" -eq 0 ] ||
            ! grep -Eq 'Could not get lock|Unable to lock|Unable to acquire the dpkg' "$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return "$status"
        fi
        if [ $(( $(apt_lock_clock_ms) - start )) -ge $(( wait * 1000 )) ]; then
            cat "$errors" >&2
            echo "build.sh: the package manager's lock was still held after $wait s; try again" \
                "when the other package manager is done." >&2
            rm -f "$errors"
            return "$status"
        fi
        if [ "$said" -eq 0 ]; then
            holder=$(grep -Eo 'held by process [0-9]+( \([^)]*\))?' "$errors" | head -n 1 || true)
            echo "build.sh: another package manager is running${holder:+ (${holder#held by })};" \
                "waiting for it, up to $wait s..." >&2
            said=1
        fi
        sleep "$poll"
    done
}
