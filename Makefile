# Thin wrappers over cmake and ctest. Each target installs what it needs first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
# A test spends part of its time waiting on the program, the double or a
# timer: one more test than cores keeps every core busy.
TEST_JOBS  ?= $(shell echo $$(( $(JOBS) + 1 )))
CMAKE_GEN  := -G Ninja

.PHONY: deps deps-demo build package test test-asan demo bench format format-check lint lint-changed clean

# One configuration for the demo, the package and the release half of the
# suite (warnings are errors in all), so that `make test` after `make demo`
# compiles nothing twice. Like the lint, the check that each header compiles
# on its own covers what changed since `.lint-base`; `make lint` checks all.
CONFIGURE  := cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEND_WERROR=ON \
              -DMORVEND_HEADER_CHECK_SINCE=$$(cat .lint-base)

deps:
	@scripts/install-deps

deps-demo:
	@scripts/install-deps demo

$(BUILD)/build.ninja:
	$(CONFIGURE)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

package: build
	cd $(BUILD) && cpack -G DEB >/dev/null

# The suite: the tree's format, a release build in which a warning is an
# error, clang-tidy over what changed since the tree was last linted whole,
# the tests, then the sanitizer build and its tests.
test: deps format-check
	$(CONFIGURE)
	$(MAKE) package
	$(MAKE) lint-changed
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)
	$(MAKE) test-asan

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DMORVEND_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(TEST_JOBS)

# The demo needs only the program and the portal double, not the tests.
demo: deps-demo $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target morvend portal-double
	scripts/demo $(BUILD)

bench: build
	bench/run $(BUILD)

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

format-check: deps
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror \
	  || { echo "make format-check: run 'make format' and commit the result" >&2; exit 1; }

# The whole tree takes clang-tidy about 15 s a file; `.lint-base` names the
# last commit at which it passed, and the suite lints what changed since.
# The whole lint also compiles every header on its own.
lint: build
	scripts/lint $(BUILD)
	cmake -S . -B $(BUILD) -DMORVEND_HEADER_CHECK_SINCE=
	cmake --build $(BUILD) -j $(JOBS) --target header_check

lint-changed: build
	scripts/lint $(BUILD) --since $$(cat .lint-base)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
