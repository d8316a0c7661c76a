# The two set-up commands of the README: `make run` and `make test`.
# `make test` (and `make build`) use a Debug build in BUILD_DIR; `make run`
# builds and starts an optimised build with debug information in RUN_DIR.
BUILD_DIR ?= build
BUILD_TYPE ?= Debug
RUN_DIR ?= build-run
JOBS ?= $(shell nproc)
# Tests run twice as many at a time as there are jobs: most of them wait on
# sockets, timers and the database rather than on a core.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
CMAKE_FLAGS ?=
# Debug information of the Debug build: line tables and function names, enough
# for backtraces and sanitizer reports; full information (-g) makes the build
# folder several times larger and every compile and link write that much more.
# `make build DEBUG_INFO=-g` for a debugger session.
DEBUG_INFO ?= -g1


.PHONY: all deps configure build test run clean clang-build tsan-build tsan fuzz fuzz-build bench soak build-time client screenshots install uninstall

# ccache caches the files compiled with the shared precompiled header only
# when the header's macros and time macros may be taken as they are.
export CCACHE_SLOPPINESS ?= pch_defines,time_macros

# Fuzzing: its own clang build (every library instrumented for libFuzzer and
# built with AddressSanitizer and UndefinedBehaviorSanitizer; build type None,
# so FUZZ_FLAGS are all the flags), only the few libraries the fuzz programs
# need. FUZZ_SECONDS per program; FUZZ_TARGETS
# names some of them (wire_packets xml_node resource_xml request_readers
# client_stream message_body processor_packets processor_fields processor_lists seek_path
# sip_datagram catalog_body preview_commands kandor_frames sending_box_replies
# q_series_json settings_files), all when empty.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
FUZZ_OPT ?= -O1 -gline-tables-only
FUZZ_FLAGS = $(FUZZ_OPT) -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
# Benchmarks: a Release build of their own.
BENCH_DIR ?= build-bench
# The second compiler: every target of the Debug build (master, services,
# client, plug-ins, tests, benches) built with clang, whose -Wall -Wextra and
# -Wunreachable-code find what GCC's do not; warnings are errors there. No
# debug information: the build only checks, nothing runs from it.
CLANG_DIR ?= build-clang
# The thread sanitizer's build (`make tsan-build`, run by `make tsan`): the
# services, the platform libraries and the test programs of the code whose
# threads meet sockets (TSAN_TESTS), built with -fsanitize=thread at -O1 (the
# sanitizer's own advice: -O0 makes its runs several times slower still).
# `make tsan` runs each program of TSAN_TESTS under it and prints the count of
# reports per program; the reports are in TSAN_DIR/tsan-reports/.
TSAN_DIR ?= build-tsan
TSAN_SERVICES = QSV_Service Kandor QSV_VideoPreviewSrv QSV_GB28181PlatformSrv
TSAN_TESTS ?= QSV_Service_net_tests Kandor_tests QSV_VideoPreviewSrv_tests \
  QSV_VideoPreviewSrv_e2e_tests gb28181_platform_tests gb28181_service_tests \
  gb28181_service_e2e_tests gb28181_master_e2e_tests gb28181_plugins_tests \
  gb28181_plugins_e2e_tests gb28181_decoder_tests platform_network_tests plexa_os_tests

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DCMAKE_C_FLAGS_DEBUG="$(DEBUG_INFO)" -DCMAKE_CXX_FLAGS_DEBUG="$(DEBUG_INFO)" \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) \
	  $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(TEST_JOBS)

run: deps
	@cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLEXA_BUILD_TESTS=OFF \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) \
	  $(CMAKE_FLAGS)
	@cmake --build $(RUN_DIR) -j $(JOBS)
	@if [ -x $(RUN_DIR)/bin/QSV_Service ]; then \
	  exec $(CURDIR)/demo/run.sh $(RUN_DIR)/bin; \
	else \
	  echo "The master service is not built yet: nothing to run."; \
	fi

# The operator's client in make run's optimised folder (built there by make run
# already; built here when missing). It needs a graphical session.
client: deps
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "PlexaExplorer needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)."; \
	  exit 1; \
	fi
	@cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLEXA_BUILD_TESTS=OFF \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) \
	  $(CMAKE_FLAGS)
	@cmake --build $(RUN_DIR) --target PlexaExplorer -j $(JOBS)
	@exec $(RUN_DIR)/bin/PlexaExplorer

# The operator's guide's pictures: builds and runs the screenshot programs
# (each under Xvfb, as ctest registers it) and copies the pictures the guide
# shows into docs/images/ (the list is in scripts/screenshots.sh).
screenshots: configure
	@bash scripts/screenshots.sh $(BUILD_DIR) $(JOBS)

clean:
	@rm -rf $(BUILD_DIR) $(RUN_DIR)

# `make install`: make run's optimised runtime tree (built here when missing)
# into PREFIX, the one folder the system lives in (see cmake/PlexaInstall.cmake).
# As root it also registers the services: their "-install" makes the account
# "plexa", hands it the files the services write and writes the systemd units
# (none started). `make uninstall` stops and removes the units and runs the
# installed remover, which removes PREFIX with everything in it.
PREFIX ?= /opt/plexa
SERVICE_REMOVALS = QSV_Service:-stop:-delete QSV_VideoPreviewSrv:-stop:-delete \
  QSV_GB28181PlatformSrv:-stop:-delete Kandor:-u

install: deps
	@cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLEXA_BUILD_TESTS=OFF \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) \
	  $(CMAKE_FLAGS)
	@cmake --build $(RUN_DIR) -j $(JOBS)
	@cmake --install $(RUN_DIR) --prefix $(PREFIX)

uninstall:
	@if [ ! -x "$(PREFIX)/Purgel" ]; then echo "No installation in $(PREFIX) (no Purgel there)."; exit 1; fi
	@# Kandor has no stop option of its own.
	@if command -v systemctl >/dev/null && [ -f /etc/systemd/system/Kandor.service ]; then \
	  systemctl stop Kandor.service || true; \
	fi
	@for entry in $(SERVICE_REMOVALS); do \
	  program=$${entry%%:*}; options=$$(echo "$${entry#*:}" | tr ':' ' '); \
	  if [ -x "$(PREFIX)/$$program" ]; then "$(PREFIX)/$$program" $$options || true; fi; \
	done
	@"$(PREFIX)/Purgel" -S
	@if [ -e "$(PREFIX)" ]; then echo "$(PREFIX) is still there (see Purgel's lines above)."; exit 1; fi

clang-build: deps
	@cmake -S . -B $(CLANG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_C_FLAGS_DEBUG= -DCMAKE_CXX_FLAGS_DEBUG= -DPLEXA_WERROR=ON \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) \
	  $(CMAKE_FLAGS)
	@cmake --build $(CLANG_DIR) -j $(JOBS)

tsan-build: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DPLEXA_TSAN=ON \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) \
	  $(CMAKE_FLAGS)
	@cmake --build $(TSAN_DIR) --target $(TSAN_SERVICES) $(TSAN_TESTS) -j $(JOBS)

tsan: tsan-build
	@bash scripts/tsan.sh $(TSAN_DIR) $(TSAN_TESTS)

fuzz-build: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=None \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_C_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" \
	  -DPLEXA_FUZZ=ON -DPLEXA_BUILD_TESTS=OFF \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
	@cmake --build $(FUZZ_DIR) --target plexa_fuzz_targets -j $(JOBS)

fuzz: fuzz-build
	@bash fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

bench: deps
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLEXA_BUILD_BENCH=ON -DPLEXA_BUILD_TESTS=OFF \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@bash bench/run.sh $(BENCH_DIR)

# Soak: SOAK_CLIENTS clients for SOAK_SECONDS against one master in a
# sanitizer build of its own (RelWithDebInfo, address and undefined).
SOAK_DIR ?= build-soak
SOAK_SECONDS ?= 600
SOAK_CLIENTS ?= 200

soak: deps
	@JOBS=$(JOBS) bash soak/run.sh $(SOAK_DIR) $(SOAK_SECONDS) $(SOAK_CLIENTS)

# The build-time check (README, "Build time"): a clean `.ci/run` of HEAD in a
# fresh clone, without ccache, on cores BUILD_TIME_CPUS (default 0,1).
build-time:
	@bash scripts/build-time.sh
