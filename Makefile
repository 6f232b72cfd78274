# SPDX-License-Identifier: MIT
# make play  - build the door and start a LOCAL visit on the bundled sample BBS
# make test  - build everything and run every test (unit, end-to-end, short fuzz runs)
# make bench - build and run the benchmarks
# make install   - build and install under PREFIX (default /usr/local), staged under DESTDIR
# make uninstall - remove what the last install of BUILD put there, and nothing else
# make deb       - build the Debian package zorvane_VERSION_ARCH.deb into BUILD/package/
# make fuzz      - run every fuzz target FUZZ_SECONDS (default 60) on a corpus kept in BUILD/corpus/
# Options: SANITIZE=1 (AddressSanitizer + UBSan), WERROR=1, BUILD=<dir>, FUZZ=0 (skip fuzz runs)

BUILD    ?= build
SANITIZE ?= 0
WERROR   ?= 0
FUZZ     ?= 1
JOBS     ?= $(shell nproc)
PREFIX   ?= /usr/local
DESTDIR  ?=
FUZZ_SECONDS ?= 60
# What scripts/install-deps.sh installs, and whether the tests are built: the build tools
# alone, unless a target below that needs more says so.
NEEDS    = build
TESTS    = OFF
test bench fuzz-build fuzz-smoke fuzz: NEEDS = build package test
test bench: TESTS = ON
deb: NEEDS = build package

on_off = $(if $(filter 1,$(1)),ON,OFF)
CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DZV_SANITIZE=$(call on_off,$(SANITIZE)) -DZV_WERROR=$(call on_off,$(WERROR)) -DZV_TESTS=$(TESTS)

.PHONY: all deps configure build test fuzz-build fuzz-smoke fuzz bench play install uninstall deb clean

all: build

# Everything a fresh machine may lack comes from Debian's packages.
deps:
	@bash scripts/install-deps.sh $(NEEDS)

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DZV_FUZZ=ON -DZV_WERROR=$(call on_off,$(WERROR)) >/dev/null
	cmake --build $(BUILD)/fuzz -j $(JOBS)

# `make test`: every fuzz target a few seconds from its seeds; what it finds is not kept.
fuzz-smoke: fuzz-build
	cd $(BUILD)/fuzz && FUZZ_SECONDS=3 ctest --output-on-failure -j $(JOBS) --timeout 120

# `make fuzz`: every target FUZZ_SECONDS; the inputs that grow its corpus stay in BUILD/corpus/.
fuzz: fuzz-build
	cd $(BUILD)/fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_CORPUS=$(abspath $(BUILD))/corpus \
		ctest --output-on-failure -j $(JOBS) --timeout $$(($(FUZZ_SECONDS) + 120))

test: build
ifeq ($(FUZZ),1)
	$(MAKE) --no-print-directory fuzz-smoke BUILD=$(BUILD) WERROR=$(WERROR)
endif
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every benchmark runs; the target fails, naming them, when any missed its goal.
bench: build
	@missed=""; for b in $(BUILD)/bench/*; do [ -x "$$b" ] || continue; echo "== $$b"; \
		"$$b" || missed="$$missed $$(basename $$b)"; done; \
	if [ -n "$$missed" ]; then echo "goals missed by:$$missed"; exit 1; fi; echo "every benchmark met its goals"

play: build
	@bash scripts/play.sh $(BUILD)

INSTALLED = $(abspath $(BUILD))/installed-files.txt

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	DESTDIR="$(DESTDIR)" cmake -DACTION=record -DMANIFEST="$(abspath $(BUILD))/install_manifest.txt" \
		-DLIST="$(INSTALLED)" -P scripts/installed-files.cmake

uninstall:
	cmake -DACTION=remove -DLIST="$(INSTALLED)" -P scripts/installed-files.cmake

deb: deps
	sh scripts/build-deb.sh $(BUILD)/package $(JOBS)

clean:
	rm -rf $(BUILD)
