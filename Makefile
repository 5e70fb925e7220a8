# make           the firmware image build/firmware/Vistrel.elf (.bin, .hex, .map)
# make demo      the image on the emulated board: build/demo/frames.txt, link.vcd,
#                screen.png and the screen in the terminal; builds the firmware
#                and vistrel-sim only
# make host      the firmware, the host tools, the tests and the benchmarks
# make test      everything built, every test run: the host tests, `sanitize`
#                (which includes the fuzz replays and brief runs) and `lint`;
#                every package a test uses is installed first, the tests
#                themselves install nothing, and a test that did not run fails
# make sanitize  the checked build (clang, build/sanitize): the host tests under
#                AddressSanitizer, LeakSanitizer and UBSan, and each fuzz target
#                over its seed corpus and then FUZZ_BRIEF_SECONDS (10) of fuzzing
# make fuzz      each fuzz target for FUZZ_SECONDS (60) in FUZZ_JOBS processes
# make fuzz-seeds  rewrites the seed corpora in tests/fuzz/corpus from the images
# make lint      clang-tidy over the simulator, cppcheck over firmware and simulator, eslint over
#                the web page's JavaScript
# make debug-sim the demonstration under the GDB server, gdb-multiarch attached
#                (IMAGE=Counter or IMAGE=path/to.elf for another image, its
#                outputs then in build/demo/NAME)
# make coverage  the firmware's lines and functions that the demonstration and
#                the image checks (the screen tests, label `screen`) execute:
#                each run's lcov file merged with `lcov -a`, then genhtml's
#                report in build/coverage/index.html
# make bench     how fast the host runs the emulated board and the decoder
# make sigrok-decoder  the link's decoder for sigrok-cli and PulseView, into
#                the user's decoder directory
# make flash     an image written to a board through an ST-LINK with OpenOCD
#                (IMAGE=Counter or IMAGE=path/to.elf for another than Vistrel;
#                CPUTAPID=0x2ba01477 for a clone chip); flash-stlink with st-flash
# make debug     OpenOCD's GDB server, gdb-multiarch attached with the image's symbols
# make install   vistrel-sim, its man page, the sigrok decoder, the images of
#                the demonstration and the examples (share/vistrel/firmware),
#                and the driver with its CMake package, under PREFIX (/usr/local)
# make package   a Debian package of the host tools and the images, in build/
#
# BUILD=debug (with firmware, host, demo, debug-sim, flash, flash-stlink,
# debug): every image at -Og -g3, in build/debug, the simulator beside it.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(JOBS)
FUZZ_BRIEF_SECONDS ?= 10
TOOLCHAIN := $(CURDIR)/cmake/arm-none-eabi.cmake
CHECKED := build/sanitize
BUILD ?= release
ifeq ($(BUILD),debug)
BUILD_DIR := build/debug
FIRMWARE_TYPE := Debug
else ifeq ($(BUILD),release)
BUILD_DIR := build
FIRMWARE_TYPE := Release
else
$(error BUILD=$(BUILD): it is release or debug)
endif
FIRMWARE_DIR := $(BUILD_DIR)/firmware
SIM := $(BUILD_DIR)/sim/vistrel-sim
DEMO_DIR := $(BUILD_DIR)/demo

.PHONY: all firmware configure-host tools host demo test test-deps host-tests sanitize checked-configure checked-build fuzz \
  fuzz-seeds lint bench coverage clean debug-sim install package

all: firmware

firmware:
	scripts/install-deps.sh firmware
	cmake -S . -B $(FIRMWARE_DIR) -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN) -DCMAKE_BUILD_TYPE=$(FIRMWARE_TYPE)
	cmake --build $(FIRMWARE_DIR) -j $(JOBS)

configure-host:
	scripts/install-deps.sh host
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_FIRMWARE_BUILD_TYPE=$(FIRMWARE_TYPE)

# what the demonstration runs: the firmware and the simulator
tools: configure-host
	cmake --build $(BUILD_DIR) -j $(JOBS) --target firmware vistrel-sim

host: configure-host
	cmake --build $(BUILD_DIR) -j $(JOBS)

demo: tools
	mkdir -p $(DEMO_DIR)
	$(SIM) run $(FIRMWARE_DIR)/Vistrel.elf --frames $(DEMO_DIR)/frames.txt --vcd $(DEMO_DIR)/link.vcd \
	  --png $(DEMO_DIR)/screen.png

# The image debug-sim, flash, flash-stlink and debug take: an image of the
# firmware build by name, or an ELF file.
IMAGE ?= Vistrel
IMAGE_ELF := $(if $(filter %.elf,$(IMAGE)),$(IMAGE),$(FIRMWARE_DIR)/$(IMAGE).elf)

# The run's own output goes to debug-sim.txt, shown when GDB quits (quitting
# detaches: the run goes on to its end), beside its frames, VCD and picture:
# in build/demo for the demonstration, build/demo/NAME for another image.
GDB_PORT ?= 3333
IMAGE_NAME := $(basename $(notdir $(IMAGE_ELF)))
DEBUG_SIM_DIR := $(if $(filter Vistrel,$(IMAGE)),$(DEMO_DIR),$(DEMO_DIR)/$(IMAGE_NAME))
debug-sim: tools
	mkdir -p $(DEBUG_SIM_DIR)
	$(SIM) run $(IMAGE_ELF) --gdb $(GDB_PORT) --frames $(DEBUG_SIM_DIR)/frames.txt \
	  --vcd $(DEBUG_SIM_DIR)/link.vcd --png $(DEBUG_SIM_DIR)/screen.png > $(DEBUG_SIM_DIR)/debug-sim.txt 2>&1 & sim=$$!; \
	until grep -qs 'waiting for GDB' $(DEBUG_SIM_DIR)/debug-sim.txt || ! kill -0 $$sim 2>/dev/null; do sleep 0.1; done; \
	kill -0 $$sim 2>/dev/null && gdb-multiarch -q $(IMAGE_ELF) -ex 'target remote :$(GDB_PORT)'; \
	wait $$sim; status=$$?; cat $(DEBUG_SIM_DIR)/debug-sim.txt; exit $$status

test: test-deps host-tests sanitize lint

# every package any test uses, before the first test runs: the tests run with
# VISTREL_NO_INSTALL set, so a make target they run only checks its packages
test-deps:
	scripts/install-deps.sh test

host-tests: test-deps host
	scripts/run-tests.sh build $(JOBS)

# The checked build is clang's and has a directory of its own: the sanitize
# preset, built with the default compiler, is in build/presets/sanitize.
checked-configure:
	scripts/install-deps.sh checks
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(CHECKED) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_SANITIZE=ON \
	  -DFUZZ_SECONDS=$(FUZZ_SECONDS) -DFUZZ_JOBS=$(FUZZ_JOBS) -DFUZZ_BRIEF_SECONDS=$(FUZZ_BRIEF_SECONDS)

checked-build: checked-configure
	cmake --build $(CHECKED) -j $(JOBS) --target vistrel_tests vistrel_fuzzers

sanitize: test-deps checked-build
	scripts/run-tests.sh $(CHECKED) $(JOBS)

fuzz: checked-build
	cmake --build $(CHECKED) --target fuzz_campaign

fuzz-seeds: checked-build
	cmake --build $(CHECKED) -j $(JOBS) --target write_seeds
	$(CHECKED)/tests/fuzz/write_seeds tests/fuzz/corpus
	mkdir -p tests/fuzz/corpus/elf
	for image in Vistrel VistrelTest; do \
	  arm-none-eabi-strip --strip-debug -o tests/fuzz/corpus/elf/$$image.elf $(CHECKED)/firmware/$$image.elf || exit 1; \
	done
	for trace in demo every_command; do \
	  sigrok-cli -I vcd:downsample=2000 -i tests/fuzz/corpus/vcd/$$trace.vcd -o tests/fuzz/corpus/session/$$trace.sr || exit 1; \
	done

# clang-tidy reads the compile commands of the host build; cppcheck is given
# the firmware's own definitions and include paths.
lint:
	scripts/install-deps.sh checks
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@echo "clang-tidy over sim/ (log in build/clang-tidy.log)"
	@find sim -name '*.cpp' | sort | xargs -P $(JOBS) -n 1 clang-tidy-14 -p build --quiet > build/clang-tidy.log 2>&1; \
	  status=$$?; grep -v 'warnings\? generated\.$$' build/clang-tidy.log; exit $$status
	cppcheck --enable=warning,style,performance,portability --inline-suppr --error-exitcode=1 --quiet -j $(JOBS) \
	  --suppressions-list=.cppcheck-suppressions --std=c++20 -I sim sim
	cppcheck --enable=warning,style,performance,portability --inline-suppr --error-exitcode=1 --quiet -j $(JOBS) \
	  --suppressions-list=.cppcheck-suppressions --std=c11 --std=c++17 --platform=unix32 \
	  -D STM32F10X_MD -D USE_STDPERIPH_DRIVER -I . -I RTE/Device/STM32F103C8 -I RTE/Device/Vistrel \
	  main.cpp delay.cpp delay_cycles.cpp RTE tests/firmware
	@echo "eslint over the web page's JavaScript"
	@# Debian's eslint keeps its modules in /usr/share/nodejs, where only Debian's own node looks unasked
	NODE_PATH=/usr/share/nodejs eslint --no-eslintrc -c sim/web/page/.eslintrc.json -f unix sim/web/page/page.js

bench: host
	scripts/install-deps.sh bench
	build/bench/vistrel_bench

COVERAGE_DIR := $(BUILD_DIR)/coverage
coverage: host
	scripts/install-deps.sh coverage
	rm -rf $(COVERAGE_DIR)
	mkdir -p $(COVERAGE_DIR)/runs
	$(SIM) run $(FIRMWARE_DIR)/Vistrel.elf --coverage $(COVERAGE_DIR)/runs/demo.info > /dev/null
	VISTREL_COVERAGE_DIR=$(CURDIR)/$(COVERAGE_DIR)/runs ctest --test-dir $(BUILD_DIR) -L screen -j $(JOBS)
	lcov -q $$(for run in $(COVERAGE_DIR)/runs/*.info; do printf -- '-a %s ' "$$run"; done) \
	  -o $(COVERAGE_DIR)/runs.info
	# the firmware's own sources: not the C library's, whose lines come with it
	lcov -q --extract $(COVERAGE_DIR)/runs.info '$(CURDIR)/*' -o $(COVERAGE_DIR)/firmware.info
	# its directories named from the top of the tree, wherever it is checked out
	genhtml -q --demangle-cpp --prefix $(CURDIR) -o $(COVERAGE_DIR) $(COVERAGE_DIR)/firmware.info

# where libsigrokdecode looks for a user's own decoders
SIGROK_DECODERS ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/libsigrokdecode/decoders

.PHONY: sigrok-decoder
sigrok-decoder:
	mkdir -p "$(SIGROK_DECODERS)/vistrel"
	install -m 644 decoders/vistrel/*.py "$(SIGROK_DECODERS)/vistrel/"

# A board on the desk, through an ST-LINK on its SWD pins.
# the debug port ID OpenOCD expects; clone chips report another one
CPUTAPID ?=
OPENOCD := $(strip openocd -f interface/stlink.cfg $(if $(CPUTAPID),-c "set CPUTAPID $(CPUTAPID)") -f target/stm32f1x.cfg)
OPENOCD_LOG ?= build/openocd.log

.PHONY: flash flash-stlink debug
# Each looks for the probe first: with none it says in one line what to check.
flash: firmware
	scripts/install-deps.sh board
	scripts/probe-check.sh
	$(OPENOCD) -c "program $(IMAGE_ELF) verify reset exit"

flash-stlink: firmware
	scripts/install-deps.sh board
	scripts/probe-check.sh
	st-flash --reset write $(IMAGE_ELF:.elf=.bin) 0x08000000

# OpenOCD reaches the chip once on the terminal, so a probe or chip it cannot
# work with is told there and gdb does not start; then gdb starts OpenOCD on a
# pipe and ends it when it quits, OpenOCD's messages going to its log instead
# of gdb's terminal.
debug: firmware
	scripts/install-deps.sh board
	scripts/probe-check.sh
	$(OPENOCD) -c "init; shutdown"
	mkdir -p $(dir $(OPENOCD_LOG))
	gdb-multiarch -q $(IMAGE_ELF) \
	  -ex 'target extended-remote | $(OPENOCD) -c "gdb_port pipe; log_output $(OPENOCD_LOG)"' \
	  -ex 'monitor reset halt'

PREFIX ?= /usr/local

# the driver's libraries in the other build type go with the installed driver
install: tools
	cmake --build $(BUILD_DIR) -j $(JOBS) --target man firmware_libraries
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: tools
	cmake --build $(BUILD_DIR) -j $(JOBS) --target man
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf build
