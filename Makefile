# The two commands of the README: `make run` and `make test`.
PRESET ?= default
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-asan clean

all: build

deps:
	@tools/install-deps

$(BUILD_DIR)/CMakeCache.txt: | deps
	@cmake --preset $(PRESET) >/dev/null

configure: deps $(BUILD_DIR)/CMakeCache.txt

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	$(BUILD_DIR)/tombolix

# The whole suite, then the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: build
	@ctest --preset $(PRESET) -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan

test-asan: deps
	@[ -f build/asan/CMakeCache.txt ] || cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

clean:
	rm -rf build

PREFIX ?= /usr/local
.PHONY: install package check-package
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	cd $(BUILD_DIR) && cpack -G DEB

check-package: package
	tests/packaging/check-package $(BUILD_DIR)

# Lays every C++ source out by .clang-format.
.PHONY: format
format: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@tools/run-fuzzers build/fuzz $(FUZZ_SECONDS)

.PHONY: bench
bench: deps
	@[ -f build/bench/CMakeCache.txt ] || cmake --preset bench >/dev/null
	@cmake --build --preset bench
	@tools/run-bench build/bench

# Draws the main window's pictures as PNG from their SVG sources, at 1x and
# 2x, and the window's icon at the sizes a title bar or a task bar shows.
# Run it after changing one of these SVG files, and commit the PNG files.
MAIN_WINDOW_ICONS := add clear close competitors extract info profileload profilesave save winners
.PHONY: icons
icons: configure
	@cmake --build --preset $(PRESET) --target tombolix_render_icons
	$(BUILD_DIR)/tombolix_render_icons resources/icons/png 22,44 $(MAIN_WINDOW_ICONS:%=resources/icons/%.svg)
	$(BUILD_DIR)/tombolix_render_icons resources/icons/png 16,24,32,48,64 resources/icons/tombolix.svg
