#!/usr/bin/env bash
# `make run`: starts the master service in the console in the runtime folder
# given, with the demo beside it. plexa_demo runs the simulated processor and
# adds the demo's processor, wall and signal through the master's requests
# once the master answers (nothing twice: an earlier run's are found by
# name). Its standard input is a pipe whose only writer is the master (fd 3,
# inherited through exec), so the demo and its simulator stop when the
# master does.
#
# plexa_demo also runs the simulated echo card and matrix of the preview
# service and starts QSV_VideoPreviewSrv in the console; it stops the
# preview service when the master ends.
#
# plexa_demo also runs a simulated GB28181 lower platform and starts
# QSV_GB28181PlatformSrv, which publishes the platform's cameras as signals.
#
# DEMO_SIMULATOR_PORT (default 15600) is the simulator's port on 127.0.0.1,
# DEMO_PREVIEW_PORT (15601) the preview service's port, DEMO_CARD_PORT
# (15602) and DEMO_MATRIX_PORT (15603) the echo card's and the matrix's on
# 127.0.0.1, DEMO_GB_PORT (6071, the port the master's GB28181 decoder
# matrix reaches the service on) and DEMO_GB_SIP_PORT (15605) the GB28181
# service's command and SIP ports, DEMO_Q_SERIES_PORT (15606) the simulated
# Q Series processor's, DEMO_DESCRIBED_PORT (15607) the simulated
# protocol-described processor's, DEMO_ROOM_PORT (15608, UDP) the simulated
# central-control host's (it answers from the fixed port 8932 to the
# master's 7999), DEMO_KVM_PORT (15609, UDP on 127.0.0.2) the simulated KVM
# box's; DEMO=0 starts the master alone.
#
# The LED wall's simulated sending box listens on 127.0.0.61 at the boxes'
# fixed port 5001; the master's sending-box library connects it there.
#
# The demo writes the room equipment's CentralCmd.xml (when there is none)
# before its simulators listen, so the master finds it at its start.
#
# In a graphical session (DISPLAY or WAYLAND_DISPLAY set) the demo also
# starts the client PlexaExplorer once its devices are set up, logged in as
# the demo's user; DEMO_CLIENT=0 leaves the client out.
set -eu
cd "$1"
if [ "${DEMO:-1}" != 0 ] && [ -x ./plexa_demo ]; then
  port=$(sed -n 's/.*tcp:\/\/[^<]*:\([0-9][0-9]*\)<.*/\1/p' ServiceMgrConfig.xml 2>/dev/null | head -n 1)
  client=
  if [ "${DEMO_CLIENT:-1}" != 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    client=--client
  fi
  exec 3> >(exec ./plexa_demo $client --master-port "${port:-8989}" --simulator-port "${DEMO_SIMULATOR_PORT:-15600}" \
    --preview-port "${DEMO_PREVIEW_PORT:-15601}" --card-port "${DEMO_CARD_PORT:-15602}" \
    --matrix-port "${DEMO_MATRIX_PORT:-15603}" --gb-port "${DEMO_GB_PORT:-6071}" \
    --gb-sip-port "${DEMO_GB_SIP_PORT:-15605}" --q-series-port "${DEMO_Q_SERIES_PORT:-15606}" \
    --described-port "${DEMO_DESCRIBED_PORT:-15607}" --room-port "${DEMO_ROOM_PORT:-15608}" \
    --kvm-port "${DEMO_KVM_PORT:-15609}")
  # The master connects to the processors of its database at its start: it
  # starts once the demo's simulators listen (the described processor's is
  # the last to bind), or after ten seconds.
  for _ in $(seq 100); do
    (exec 9<>"/dev/tcp/127.0.0.1/${DEMO_DESCRIBED_PORT:-15607}") 2>/dev/null && break
    sleep 0.1
  done
fi
exec ./QSV_Service -console
