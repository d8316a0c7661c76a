#!/usr/bin/env bash
# Runs the benchmark programs of a bench build (see bench/CMakeLists.txt).
#   bench/run.sh <build folder>
# BENCH_SECONDS: seconds per measured run of the round trip (default 1), each
# row BENCH_PAIRS rounds of the floor and the master (default 5); run alone,
# BENCH_OLD_MASTER (another build's bin/) adds that build's master beside and
# BENCH_REQUESTS (e.g. 2004,2005) runs only those sections.
# BENCH_SESSIONS / BENCH_CHANGES: message sessions and changes of the fan-out
# (500 / 200). BENCH_SIGNALS: signals of the enumeration and start-up
# (100000); BENCH_REPEATS, BENCH_PAGE, BENCH_PAGE_SECONDS (enumeration);
# BENCH_STARTS (start-up: pairs of starts, 5, at least 5). Window operations of 1 and 8 clients against
# a bare simulator command plus one commit (BENCH_WINDOW_ROUNDS, 40;
# BENCH_WINDOW_WARMUP, 3; BENCH_PAIRS pairs of the rows and the floor, the
# master started again for each). The preview distribution paths, 600 series and
# q.series (BENCH_REPEATS, BENCH_SECONDS). The preview plug-ins' merger and
# raw road (the same two). Then the signal-path finder's benchmark.
# A program's ratio held to a target is the median of at least 5 rounds of
# its floor and its road in turn, printed with the lowest and highest round:
# BENCH_REPEATS rounds (5, at least 5) of the enumeration, the preview
# distributions and plug-ins, the platform, the client's event dispatch and
# the remover; BENCH_ROUNDS (5, at least 5) of the log plug-in's workbook, the
# browser bridge and the services manager's polling; BENCH_STARTS pairs (5, at least 5) of the client's start-up.
# Then the GB28181 SIP object's benchmark (plexa_bench_gb28181) and the
# GB28181 service's catalogue road (plexa_bench_gb28181_service), what an
# INVITE flood and a large catalogue cost in memory
# (plexa_bench_gb28181_memory), and the GB28181 preview plug-in's intake
# (plexa_bench_gb28181_preview).
# The video platform's synchronisation (BENCH_PLATFORM_SIGNALS, BENCH_PLATFORM_DEPARTS).
# A joined master's group through the inter-system link (BENCH_INTER_SIGNALS, 10000;
# BENCH_REPEATS alternating rounds, 7, at least 5).
# The system remover's RemoveFile (BENCH_PURGEL_FOLDERS, BENCH_PURGEL_FILES).
# The log browser's user-log export against its floor (BENCH_LOG_RECORDS, 20000;
# BENCH_LOG_ROUNDS alternating rounds, 5, at least 5).
# BENCH_CPUS: a CPU list for taskset (e.g. 0,1 to measure on two cores); the
# master and the clients then share those CPUs.
set -euo pipefail
build="${1:?build folder}"
pin=()
if [ -n "${BENCH_CPUS:-}" ]; then pin=(taskset -c "$BENCH_CPUS"); fi
echo "machine: $(nproc) processors${BENCH_CPUS:+, pinned to CPUs $BENCH_CPUS}, load average $(cut -d' ' -f1-3 /proc/loadavg)"
# Every program runs even when one before it failed; the exit status is 1
# when any failed. A program fails only when it could not measure: a missed
# target is a result, printed beside its figure and counted in the program's
# closing line "N targets met, M missed". Round trip; fan-out to 500 message sessions; enumeration
# of 100,000 signals; concurrent changes of 1, 8 and 64 clients
# (BENCH_CHANGE_SECONDS, 5; the 64 clients BENCH_PAIRS rounds); start-up with 100,000 signals (each prints its own
# table and the load average).
status=0
# One program: "== <name>" first, so that a run's output can be cut into its
# programs; the program's own command line when it is not the bench file of
# that name alone.
run() {
  local name="$1"; shift
  [ $# -gt 0 ] || set -- "$build/bench/$name"
  echo
  echo "== $name"
  "${pin[@]}" "$@" || { echo "$name failed"; status=1; }
}
for b in roundtrip fanout enumeration writer changes windows startup preview qpro preview_plugins platform interlink logexport warnlog; do
  run "plexa_bench_$b"
done
# A password check (a login's key derivation) against libcrypto's, and its
# allocations (BENCH_ROUNDS pairs).
run plexa_bench_password
# The GB28181 SIP object against 10,000 simulated sub-platforms and its floor
# in five or more alternating rounds (BENCH_GB_PLATFORMS, BENCH_GB_SECONDS, BENCH_GB_STEP_SECONDS,
# BENCH_GB_ROUND_SECONDS, BENCH_GB_ROUNDS, BENCH_GB_SOCKETS).
run plexa_bench_gb28181
# The GB28181 service's catalogue road into the master against a client's
# publication of the same lists in five or more alternating rounds, and its
# conversion alone (BENCH_GB_ROUNDS).
run plexa_bench_gb28181_service
# What an INVITE flood and a lower platform's catalogue of 12,000 cameras cost
# the GB28181 service and the master in resident memory (BENCH_GB_NAMES, BENCH_GB_DETAIL).
run plexa_bench_gb28181_memory
# What readers that read nothing cost the preview service's window-stream port.
run plexa_bench_kopa_memory
# What one hardware query of a Q Series processor answering header lines
# without end costs the master in memory (BENCH_HTTP_MAX_MIB).
run plexa_bench_http_headers
# What 16 logged-in sessions that ask for 1 MiB answers and read none cost the master.
run plexa_bench_unread_replies
# The GB28181 preview plug-in's intake of N cameras at 4 Mbit/s against bare
# UDP receivers of the same streams (BENCH_GB_CAMERAS, BENCH_GB_SECONDS).
run plexa_bench_gb28181_preview
# The signal-path finder on its own (a library benchmark: no master).
run QSV_SeekPath_bench
# The UI library's render context against direct QPainter drawing.
run plexa_bench_ui_render
# The result dialogs' tree and the skinned tree's selection against plain Qt.
run plexa_bench_ui_results
run plexa_bench_wallmgr_tree
run plexa_bench_wallmgr_config
# A group move of 200 drawn windows of the mode pre-edit dialog against 200 plain child widgets.
run plexa_bench_wallmgr_preedit
# The mode tree kept current through the change notifier against direct application.
run plexa_bench_mode_notifier
run plexa_bench_mode_editor
# The plan tree of 5,000 plans against a plain tree; the plan run engine's
# 200 steps against the same 200 calls back to back (the fake master).
run plexa_bench_plan_tree
run plexa_bench_plan_run
# The user plug-in's signal right tree against a plain QTreeWidget with check boxes.
run plexa_bench_usermgr_tree
run plexa_bench_signal_tree
# The signal list's online-status pictures and group fill against its list base.
run plexa_bench_signal_list
# The client program's start-up to a usable main window against a bare
# program on the same libraries (BENCH_STARTS, BENCH_SIGNALS).
run plexa_bench_explorer
# The main frame's event dispatch against queued and blocking queued calls
# (BENCH_POSTS, BENCH_SENDS, BENCH_REPEATS).
run plexa_bench_explorer_events
# The network service's relay and alarm fan-out against their floors, in a
# network namespace of its own, each row BENCH_PAIRS rounds of the floor and
# the service in turn (BENCH_SECONDS, BENCH_FANOUTS).
run plexa_bench_kandor
# The network service under floods of its ports: a prompt client's wait,
# large first packets, silent connections, heartbeat bytes, a cube-port flood.
run plexa_bench_kandor_flood
# The XML property grid's UpdateXML and GetData against pugixml and plain
# tree items (offscreen).
QT_QPA_PLATFORM=offscreen run plexa_bench_ui_xmlgrid
# The system remover's file removal against std::filesystem removal of the
# same tree, in turn (BENCH_PURGEL_FOLDERS, BENCH_PURGEL_FILES, BENCH_REPEATS rounds).
run plexa_bench_purgel
# The browser control's script bridge against a bare web-channel echo, under
# Xvfb with the engine's sandbox off (root) and software rendering.
QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu QT_QPA_PLATFORM=xcb \
  run plexa_bench_ui_browser xvfb-run -a "$build/bench/plexa_bench_ui_browser"
# The wall view's canvas: a pushed open of 500 windows until painted, against
# a QPainter floor of the same cells and rectangles (offscreen).
QT_QPA_PLATFORM=offscreen run plexa_bench_wallview
# The services manager's polling pass against bare D-Bus calls to the same
# stand-in systemd, and its load at ten passes a second, in turn
# (BENCH_ROUNDS rounds; BENCH_SECONDS, 1, a round's rows).
run plexa_bench_svcmgr_poll "$build/bench/plexa_bench_svcmgr_poll" "$build/tests/svcmgr_fake_systemd"
# The resource sheet's input page of 4,096 inputs against filling the same
# list directly (offscreen).
QT_QPA_PLATFORM=offscreen run plexa_bench_commontip
# The processor display-device window filled for 4,096 outputs against the
# same list filled pre-sorted (offscreen).
QT_QPA_PLATFORM=offscreen run plexa_bench_wallmgr_devices
# The signal-path sheet's changed-device test of 4,096 inputs against std::sort
# of the same two lists.
run plexa_bench_spath
# The programs on Google Benchmark not named above (offscreen where they
# draw): the tab control, the report list, live video, the polling dialog,
# the run-information tab, the switching view, the wall echo, the signal
# pages of the database plug-in; and the wall drop end to end.
for b in plexa_bench_ui_tabs plexa_bench_ui_list plexa_bench_livevideo plexa_bench_polling_dialog \
         plexa_bench_runinfo plexa_bench_switching_view plexa_bench_wallecho QSV_Database_tables_bench \
         plexa_bench_walldrop; do
  QT_QPA_PLATFORM=offscreen run "$b"
done
exit $status
