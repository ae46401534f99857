# Thin wrappers over cmake and ctest. Each target installs what it needs first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: deps build package test test-asan demo bench format format-check lint clean

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

package: build
	cd $(BUILD) && cpack -G DEB >/dev/null

# The suite: the tree's format, a release build in which a warning is an
# error, its tests, then the sanitizer build and its tests.
test: deps format-check
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEND_WERROR=ON
	$(MAKE) package
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-asan

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DMORVEND_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The demo needs only the program and the portal double, not the tests.
demo: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target morvend portal-double
	scripts/demo $(BUILD)

bench: build
	bench/run $(BUILD)

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

format-check: deps
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror \
	  || { echo "make format-check: run 'make format' and commit the result" >&2; exit 1; }

# clang-tidy 16 reads C++23 as c++2b and needs the concepts level that the
# standard library's <expected> asks for.
TIDY_ARGS := --quiet --extra-arg=-std=c++2b --extra-arg=-Wno-builtin-macro-redefined \
             --extra-arg=-U__cpp_concepts --extra-arg=-D__cpp_concepts=202002L
lint: build
	@scripts/install-deps --lint
	git ls-files 'src/*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy-16 -p $(BUILD) $(TIDY_ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
