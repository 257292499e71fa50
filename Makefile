# Every target installs what is missing first, so these work on a fresh Debian 12 machine.
.PHONY: run test bench build deps clean

JOBS ?= $(shell nproc)

deps:
	@tools/install-deps

build: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)

run: build
	@echo "Built everything into target/debug. The dedicated server is not part of the build yet; nothing to start."

test: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan

bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target benchmarks
	@set -e; for b in $$(find build/release -type f -perm -u+x -name '*_bench' | sort); do echo "== $$b"; \
	  LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" $$b; done

clean:
	rm -rf build target
