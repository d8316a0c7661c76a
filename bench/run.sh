#!/usr/bin/env bash
# Runs the benchmark programs of a bench build (see bench/CMakeLists.txt).
#   bench/run.sh <build folder>
# BENCH_SECONDS: seconds per measured run of the round trip (default 1), each
# row BENCH_PAIRS rounds of the floor and the master (default 5).
# BENCH_SESSIONS / BENCH_CHANGES: message sessions and changes of the fan-out
# (500 / 200). BENCH_SIGNALS: signals of the enumeration and start-up
# (100000); BENCH_REPEATS, BENCH_PAGE, BENCH_PAGE_SECONDS (enumeration);
# BENCH_STARTS (start-up: pairs of starts, 5, at least 5). Window operations of 1 and 8 clients against
# a bare simulator command plus one commit (BENCH_WINDOW_ROUNDS, 40;
# BENCH_WINDOW_WARMUP, 3). The preview distribution paths, 600 series and
# q.series (BENCH_REPEATS, BENCH_SECONDS). The preview plug-ins' merger and
# raw road (the same two). Then the signal-path finder's benchmark.
# Then the GB28181 SIP object's benchmark (plexa_bench_gb28181) and the
# GB28181 service's catalogue road (plexa_bench_gb28181_service), what an
# INVITE flood and a large catalogue cost in memory
# (plexa_bench_gb28181_memory), and the GB28181 preview plug-in's intake
# (plexa_bench_gb28181_preview).
# The video platform's synchronisation (BENCH_PLATFORM_SIGNALS, BENCH_PLATFORM_DEPARTS).
# A joined master's group through the inter-system link (BENCH_INTER_SIGNALS, 10000).
# The system remover's RemoveFile (BENCH_PURGEL_FOLDERS, BENCH_PURGEL_FILES).
# The log browser's user-log export against its floor (BENCH_LOG_RECORDS, 20000).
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
for b in roundtrip fanout enumeration writer changes windows startup preview qpro preview_plugins platform interlink logexport warnlog; do
  [ "$b" = roundtrip ] || echo
  "${pin[@]}" "$build/bench/plexa_bench_$b" || { echo "plexa_bench_$b failed"; status=1; }
done
# The GB28181 SIP object against 10,000 simulated sub-platforms and its floor
# (BENCH_GB_PLATFORMS, BENCH_GB_SECONDS, BENCH_GB_STEP_SECONDS, BENCH_GB_SOCKETS).
echo
"${pin[@]}" "$build/bench/plexa_bench_gb28181" || { echo "plexa_bench_gb28181 failed"; status=1; }
# The GB28181 service's catalogue road into the master against a client's
# publication of the same lists, and its conversion alone (BENCH_GB_ROUNDS).
echo
"${pin[@]}" "$build/bench/plexa_bench_gb28181_service" || { echo "plexa_bench_gb28181_service failed"; status=1; }
# What an INVITE flood and a lower platform's catalogue of 12,000 cameras cost
# the GB28181 service and the master in resident memory (BENCH_GB_NAMES).
echo
"${pin[@]}" "$build/bench/plexa_bench_gb28181_memory" || { echo "plexa_bench_gb28181_memory failed"; status=1; }
# What one hardware query of a Q Series processor answering header lines
# without end costs the master in memory (BENCH_HTTP_MAX_MIB).
echo
"${pin[@]}" "$build/bench/plexa_bench_http_headers" || { echo "plexa_bench_http_headers failed"; status=1; }
# The GB28181 preview plug-in's intake of N cameras at 4 Mbit/s against bare
# UDP receivers of the same streams (BENCH_GB_CAMERAS, BENCH_GB_SECONDS).
echo
"${pin[@]}" "$build/bench/plexa_bench_gb28181_preview" || { echo "plexa_bench_gb28181_preview failed"; status=1; }
# The signal-path finder on its own (a library benchmark: no master).
echo
"${pin[@]}" "$build/bench/QSV_SeekPath_bench" || { echo "QSV_SeekPath_bench failed"; status=1; }
# The UI library's render context against direct QPainter drawing.
echo
"${pin[@]}" "$build/bench/plexa_bench_ui_render" || { echo "plexa_bench_ui_render failed"; status=1; }
# The result dialogs' tree and the skinned tree's selection against plain Qt.
echo
"${pin[@]}" "$build/bench/plexa_bench_ui_results" || { echo "plexa_bench_ui_results failed"; status=1; }
"${pin[@]}" "$build/bench/plexa_bench_wallmgr_tree" || { echo "plexa_bench_wallmgr_tree failed"; status=1; }
"${pin[@]}" "$build/bench/plexa_bench_wallmgr_config" || { echo "plexa_bench_wallmgr_config failed"; status=1; }
# A group move of 200 drawn windows of the mode pre-edit dialog against 200 plain child widgets.
echo
"${pin[@]}" "$build/bench/plexa_bench_wallmgr_preedit" || { echo "plexa_bench_wallmgr_preedit failed"; status=1; }
# The mode tree kept current through the change notifier against direct application.
echo
"${pin[@]}" "$build/bench/plexa_bench_mode_notifier" || { echo "plexa_bench_mode_notifier failed"; status=1; }
"${pin[@]}" "$build/bench/plexa_bench_mode_editor" || { echo "plexa_bench_mode_editor failed"; status=1; }
# The plan tree of 5,000 plans against a plain tree; the plan run engine's
# 200 steps against the same 200 calls back to back (the fake master).
echo
"${pin[@]}" "$build/bench/plexa_bench_plan_tree" || { echo "plexa_bench_plan_tree failed"; status=1; }
echo
"${pin[@]}" "$build/bench/plexa_bench_plan_run" || { echo "plexa_bench_plan_run failed"; status=1; }
# The user plug-in's signal right tree against a plain QTreeWidget with check boxes.
echo
"${pin[@]}" "$build/bench/plexa_bench_usermgr_tree" || { echo "plexa_bench_usermgr_tree failed"; status=1; }
echo
"${pin[@]}" "$build/bench/plexa_bench_signal_tree" || { echo "plexa_bench_signal_tree failed"; status=1; }
# The signal list's online-status pictures and group fill against its list base.
echo
"${pin[@]}" "$build/bench/plexa_bench_signal_list" || { echo "plexa_bench_signal_list failed"; status=1; }
# The client program's start-up to a usable main window against a bare
# program on the same libraries (BENCH_STARTS, BENCH_SIGNALS).
echo
"${pin[@]}" "$build/bench/plexa_bench_explorer" || { echo "plexa_bench_explorer failed"; status=1; }
# The main frame's event dispatch against queued and blocking queued calls
# (BENCH_POSTS, BENCH_SENDS, BENCH_REPEATS).
echo
"${pin[@]}" "$build/bench/plexa_bench_explorer_events" || { echo "plexa_bench_explorer_events failed"; status=1; }
# The network service's relay and alarm fan-out against their floors, in a
# network namespace of its own (BENCH_SECONDS, BENCH_FANOUTS).
echo
"${pin[@]}" "$build/bench/plexa_bench_kandor" || { echo "plexa_bench_kandor failed"; status=1; }
# The XML property grid's UpdateXML and GetData against pugixml and plain
# tree items (offscreen).
echo
QT_QPA_PLATFORM=offscreen "${pin[@]}" "$build/bench/plexa_bench_ui_xmlgrid" || { echo "plexa_bench_ui_xmlgrid failed"; status=1; }
# The system remover's file removal against std::filesystem removal of the
# same tree (BENCH_PURGEL_FOLDERS, BENCH_PURGEL_FILES, BENCH_REPEATS).
echo
"${pin[@]}" "$build/bench/plexa_bench_purgel" || { echo "plexa_bench_purgel failed"; status=1; }
# The browser control's script bridge against a bare web-channel echo, under
# Xvfb with the engine's sandbox off (root) and software rendering.
echo
QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu QT_QPA_PLATFORM=xcb \
  "${pin[@]}" xvfb-run -a "$build/bench/plexa_bench_ui_browser" || { echo "plexa_bench_ui_browser failed"; status=1; }
# The wall view's canvas: a pushed open of 500 windows until painted, against
# a QPainter floor of the same cells and rectangles (offscreen).
echo
QT_QPA_PLATFORM=offscreen "${pin[@]}" "$build/bench/plexa_bench_wallview" || { echo "plexa_bench_wallview failed"; status=1; }
# The services manager's polling pass against bare D-Bus calls to the same
# stand-in systemd, and its load at ten passes a second.
echo
"${pin[@]}" "$build/bench/plexa_bench_svcmgr_poll" "$build/tests/svcmgr_fake_systemd" || { echo "plexa_bench_svcmgr_poll failed"; status=1; }
# The resource sheet's input page of 4,096 inputs against filling the same
# list directly (offscreen).
echo
QT_QPA_PLATFORM=offscreen "${pin[@]}" "$build/bench/plexa_bench_commontip" || { echo "plexa_bench_commontip failed"; status=1; }
# The processor display-device window filled for 4,096 outputs against the
# same list filled pre-sorted (offscreen).
echo
QT_QPA_PLATFORM=offscreen "${pin[@]}" "$build/bench/plexa_bench_wallmgr_devices" || { echo "plexa_bench_wallmgr_devices failed"; status=1; }
# The signal-path sheet's changed-device test of 4,096 inputs against std::sort
# of the same two lists.
echo
"${pin[@]}" "$build/bench/plexa_bench_spath" || { echo "plexa_bench_spath failed"; status=1; }
# The programs on Google Benchmark not named above (offscreen where they
# draw): the tab control, the report list, live video, the polling dialog,
# the run-information tab, the switching view, the wall echo, the signal
# pages of the database plug-in; and the wall drop end to end.
for b in plexa_bench_ui_tabs plexa_bench_ui_list plexa_bench_livevideo plexa_bench_polling_dialog \
         plexa_bench_runinfo plexa_bench_switching_view plexa_bench_wallecho QSV_Database_tables_bench \
         plexa_bench_walldrop; do
  echo
  QT_QPA_PLATFORM=offscreen "${pin[@]}" "$build/bench/$b" || { echo "$b failed"; status=1; }
done
exit $status
