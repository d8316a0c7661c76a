#!/usr/bin/env bash
# Installs, from Debian packages, everything the project builds and tests with.
# Safe to run again: it asks apt only when something is missing.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config ccache
  libsqlite3-dev sqlite3
  libpugixml-dev
  libfmt-dev libspdlog-dev
  liblog4cplus-dev
  libboost-dev libboost-system-dev
  libcpprest-dev             # the HTTP processor driver (cpprestsdk)
  libssl-dev zlib1g-dev
  libconcurrentqueue-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  iproute2
  qt6-base-dev                # the explorer helper (Qt 6 Core)
  libgif-dev                  # the UI skin maker writes the animated GIFs
  xvfb xauth                  # the UI screenshot tests (xvfb-run)
  xdotool                     # a real drag with the X pointer in the wall manager's screenshot test
  openbox x11-utils           # the result windows over modal dialogs, under a real window manager (xprop)
  fonts-wqy-microhei          # Chinese texts in the client windows
  fonts-liberation2           # the client program's Arial texts (a metric-compatible free face)
  clang libclang-rt-14-dev   # make fuzz: clang with libFuzzer and the sanitizers
  libopencv-dev               # JPEG and pictures of the preview service and the wall view
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libx264-dev  # video (FFmpeg, x264)
  libosip2-dev               # the SIP user agent of the GB28181 platform service
  lld                        # the fast linker of every build (Debian 12's mold 1.10 links programs that may not load)
  libjsoncpp-dev             # JSON of the video platform's HTTP interface (jsoncpp)
  qt6-webengine-dev qt6-webchannel-dev  # the UI library's embedded browser and its script bridge
  dbus-daemon dbus-bin       # the client program's power-event tests (a private system bus)
  libxlsxwriter-dev          # the log browser's user-log workbooks
)

# The packages not installed yet (none: nothing to do, apt is not asked).
missing_packages() {
  missing=()
  for p in "${PKGS[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
}

missing_packages
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# Two set-ups started together on one machine (two clones, `make test` beside
# `make run`) take turns here: `apt-get update` does not wait for apt's lists
# lock, it fails at once. The second one then finds what the first installed.
# Other apt users (an administrator's install, unattended upgrades) are waited
# for by apt itself where it can (DPkg::Lock::Timeout covers dpkg's lock; its
# update does not wait for the lists lock).
LOCK_WAIT_S=1200
exec 9>>/tmp/plexa-install-deps.lock
if ! flock -w "$LOCK_WAIT_S" 9; then
  echo "install-deps: another set-up of this project held its lock for ${LOCK_WAIT_S} s; not installing" >&2
  exit 1
fi
missing_packages
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
APT_WAIT=(-o "DPkg::Lock::Timeout=$LOCK_WAIT_S")
$SUDO apt-get "${APT_WAIT[@]}" update -q
$SUDO apt-get "${APT_WAIT[@]}" install -y -q --no-install-recommends "${missing[@]}"
