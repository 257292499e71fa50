# Every target installs what is missing first, so these work on a fresh Debian 12 machine.
.PHONY: run test bench fuzz build deps clean

JOBS ?= $(shell nproc)

deps:
	@tools/install-deps

build: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)

# The dedicated server on this machine: local development settings (database in ./rocksdb, backend
# address http://127.0.0.1:8080), clients without a Steam ticket admitted, UDP port 5000. Ctrl-C
# stops it in order (clients told, players saved, database closed). A Steam Web API key is taken from
# STEAM_WEB_API_KEY when set; empty otherwise, which only development admission can do without.
run: build
	@echo "Starting the dedicated server: target/debug/server start --local --dev-admission (Ctrl-C stops it)"
	@STEAM_WEB_API_KEY="$${STEAM_WEB_API_KEY-}" target/debug/server start --local --dev-admission

test: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan

bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target benchmarks
	@set -e; for b in $$(find build/release -type f -perm -u+x -name '*_bench' | sort); do echo "== $$b"; \
	  LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1920x1080x24" $$b; done

# Each fuzz target (below build/fuzz) and the inputs it starts from. tools/fuzz/run runs them side
# by side; new inputs they find are kept in build/fuzz/corpus/<name>, findings go to
# build/fuzz/findings, their output to build/fuzz/logs.
FUZZERS := core/network/client_event_fuzz:core/network/fuzz/seeds/client_event_fuzz \
           core/network/server_fuzz:core/network/fuzz/seeds/server_fuzz \
           engine/fluent/engine_fluent_fuzz:engine/fluent/tests/fixtures \
           engine/json/engine_json_fuzz:engine/json/fuzz/seeds \
           models/shared_models_fuzz:models/fuzz/seeds \
           models/matchmaking_reply_fuzz:models/fuzz/matchmaking_seeds \
           core/network/server/steam_reply_fuzz:core/network/server/fuzz/seeds \
           engine/audio/engine_audio_fuzz:engine/audio/fuzz/seeds
FUZZ_SECONDS ?= 60

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@tools/fuzz/run $(FUZZ_SECONDS) $(FUZZERS)

clean:
	rm -rf build target
