#!/usr/bin/env bash
# `make screenshots`: builds the screenshot programs the operator's and the
# administrator's guides take their pictures from, runs them with ctest (each
# under xvfb-run, as its test registers it) and copies the chosen pictures into docs/images/ under
# stable names.
#
#   scripts/screenshots.sh BUILD_DIR [JOBS]
#
# Each line of SHOTS: the screenshot program (its target and its test have
# the same name), the picture's path under BUILD_DIR/artifacts/, the name in
# docs/images/.
set -euo pipefail

build_dir=${1:?usage: scripts/screenshots.sh BUILD_DIR [JOBS]}
jobs=${2:-4}
root=$(cd "$(dirname "$0")/.." && pwd)
images=$root/docs/images

SHOTS='
QCL_PlexaExplorer_screenshots           explorer/login.png               login.png
plexa_demo_operator_e2e                 demo/03-demo-input-5-picture-b.png main-window.png
QCL_DisplayWallView_screenshots         wall_view/wall_view_drag.png     wall-drag.png
QCL_DisplayWallView_screenshots         wall_view/window_menu.png        window-menu.png
QCL_LayoutPlanPlugin_screenshots        layout_plan/mode_pane.png        modes.png
QCL_PlanPollingPlugin_screenshots       plan_polling/plan_run.png        plans.png
QCL_DisplayWallView_screenshots         wall_view/wall_view_echo.png     previews.png
QCL_MatrixPlugin_screenshots            device_plugins/matrix_channel_view.png matrix.png
plexa_demo_operator_e2e                 demo/26-led-wall-brightness-set-dialog1.png led-wall.png
QCL_CentralControlSystemPlugin_screenshots central/central_view_ac.png   room-equipment.png
QCL_UserMgrPlugin_screenshots           user_mgr/rights_signals.png      users-rights.png
QCL_WarnLogPlugin_screenshots           logs_browser/user_log.png        logs.png
QCL_UI_screenshots                      ui/refusals_dialog.png           error-window.png
QCL_DisplayWallMgr_screenshots          wall_mgr/wall_config.png         admin-wall.png
QCL_DisplayWallMgr_spath_screenshots    wall_mgr/spath_processor_page.png admin-signal-paths.png
QCL_DisplayWallMgr_screenshots          wall_mgr/selection_dialog_none_fits.png admin-chooser-none-fits.png
QCL_SignalPlugin_screenshots            signal/signal_dialog_add.png     admin-signal.png
QCL_LayoutPlanPlugin_screenshots        layout_plan/mode_editor.png      admin-mode.png
QCL_PlexaExplorer_screenshots           explorer/system_options_server.png admin-server-options.png
'

programs=$(echo "$SHOTS" | awk 'NF { print $1 }' | sort -u)

# shellcheck disable=SC2086
cmake --build "$build_dir" -j "$jobs" --target $programs

# An earlier run's picture never stands in for one this run did not take.
while read -r program artifact name; do
    if [ -n "$program" ]; then rm -f "$build_dir/artifacts/$artifact"; fi
done <<<"$SHOTS"

failed=
for program in $programs; do
    echo "== $program"
    if ! ctest --test-dir "$build_dir" -R "^${program}\$" --output-on-failure; then
        echo "$program failed: its pictures are not copied." >&2
        failed="$failed $program "
    fi
done

mkdir -p "$images"
missing=0
while read -r program artifact name; do
    [ -n "$program" ] || continue
    case "$failed" in *" $program "*) continue ;; esac
    src=$build_dir/artifacts/$artifact
    if [ ! -f "$src" ]; then
        echo "missing: $src (from $program)" >&2
        missing=1
        continue
    fi
    cp "$src" "$images/$name"
    echo "docs/images/$name <- $artifact"
done <<<"$SHOTS"

if [ -n "$failed" ] || [ "$missing" -ne 0 ]; then
    exit 1
fi
