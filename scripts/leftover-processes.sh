#!/bin/sh
# Lists the project's programs still running, to run before and after a test
# run: exit status 1 when any is found, 0 when none.
#
#   scripts/leftover-processes.sh [-b BUILD_DIR] [-t TAG] [-q]
#
# A process counts when its executable lies inside BUILD_DIR (default
# ./build), or when its name is one of the project's (wherever it was run
# from: the tests run copies from temporary folders, deleted since): the
# services (QSV_*), the client (PlexaExplorer), Kandor, the test, bench and
# helper programs (plexa_*, svcmgr_*, *_sim, *_tests).
# -t TAG counts instead every process whose environment holds
# PLEXA_RUN_TAG=TAG, whatever its name (a bus daemon or a shell a test
# started too): run the tests with that variable set and they, and all they
# start, carry it, so runs of others on the same machine are told apart.
# -q prints nothing. Only this user's processes are looked at; this script
# and its parent are never counted.
set -u

build=build
quiet=0
tag=
usage() { echo "usage: $0 [-b BUILD_DIR] [-t TAG] [-q]" >&2; exit 2; }
while [ $# -gt 0 ]; do
    case "$1" in
    -b) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    -t) [ $# -ge 2 ] && [ -n "$2" ] || usage; tag=$2; shift 2 ;;
    -q) quiet=1; shift ;;
    *) usage ;;
    esac
done
build=$(cd "$build" 2>/dev/null && pwd -P) || build=

me=$$
parent=$PPID
uid=$(id -u)
found=0
for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$pid" = "$me" ] || [ "$pid" = "$parent" ] && continue
    # Processes of other users are none of ours.
    owner=$(stat -c %u "$dir" 2>/dev/null) || continue
    [ "$owner" = "$uid" ] || continue
    exe=$(readlink "$dir/exe" 2>/dev/null) || continue
    [ -n "$exe" ] || continue
    name=${exe##*/}
    name=${name% (deleted)}
    if [ -n "$tag" ]; then
        tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -qxF "PLEXA_RUN_TAG=$tag" || continue
    else
        match=0
        case "$exe" in
        "$build"/*) [ -n "$build" ] && match=1 ;;
        esac
        case "$name" in
        QSV_* | PlexaExplorer | Kandor | plexa_* | svcmgr_* | *_sim | *_tests) match=1 ;;
        esac
        [ "$match" = 1 ] || continue
    fi
    found=1
    if [ "$quiet" = 0 ]; then
        ppid=$(awk '/^PPid:/ { print $2 }' "$dir/status" 2>/dev/null)
        cwd=$(readlink "$dir/cwd" 2>/dev/null)
        args=$(tr '\0' ' ' 2>/dev/null <"$dir/cmdline")
        printf '%s\tparent %s\t%s\t(in %s)\t%s\n' "$pid" "${ppid:-?}" "$exe" "${cwd:-?}" "$args"
    fi
done
if [ "$found" = 1 ]; then
    [ "$quiet" = 0 ] && echo "project programs still running (above)" >&2
    exit 1
fi
[ "$quiet" = 0 ] && echo "no project program running"
exit 0
