# make           the firmware image build/firmware/Vistrel.elf (.bin, .hex, .map)
# make demo      the image on the emulated board: build/demo/frames.txt, link.vcd,
#                screen.png and the screen in the terminal
# make test      everything built, every test run: the host tests, `sanitize`
#                (which includes the fuzz replays and brief runs) and `lint`
# make sanitize  the checked build (clang, build/sanitize): the host tests under
#                AddressSanitizer, LeakSanitizer and UBSan, and each fuzz target
#                over its seed corpus and then FUZZ_BRIEF_SECONDS (10) of fuzzing
# make fuzz      each fuzz target for FUZZ_SECONDS (60) in FUZZ_JOBS processes
# make fuzz-seeds  rewrites the seed corpora in tests/fuzz/corpus from the images
# make lint      clang-tidy over the simulator, cppcheck over firmware and simulator
# make bench     how fast the host runs the emulated board and the decoder
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(JOBS)
FUZZ_BRIEF_SECONDS ?= 10
TOOLCHAIN := $(CURDIR)/cmake/arm-none-eabi.cmake
CHECKED := build/sanitize

.PHONY: all firmware host demo test host-tests sanitize checked-build fuzz fuzz-seeds lint bench clean

all: firmware

firmware:
	scripts/install-deps.sh firmware
	cmake -S . -B build/firmware -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release
	cmake --build build/firmware -j $(JOBS)

host:
	scripts/install-deps.sh host
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

demo: host
	mkdir -p build/demo
	build/sim/vistrel-sim run build/firmware/Vistrel.elf --frames build/demo/frames.txt --vcd build/demo/link.vcd \
	  --png build/demo/screen.png

test: host-tests sanitize lint

host-tests: host
	ctest --test-dir build --output-on-failure -j $(JOBS)

checked-build:
	scripts/install-deps.sh checks
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(CHECKED) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_SANITIZE=ON \
	  -DFUZZ_SECONDS=$(FUZZ_SECONDS) -DFUZZ_JOBS=$(FUZZ_JOBS) -DFUZZ_BRIEF_SECONDS=$(FUZZ_BRIEF_SECONDS)
	cmake --build $(CHECKED) -j $(JOBS) --target vistrel_tests vistrel_fuzzers

sanitize: checked-build
	ctest --test-dir $(CHECKED) --output-on-failure -j $(JOBS)

fuzz: checked-build
	cmake --build $(CHECKED) --target fuzz_campaign

fuzz-seeds: checked-build
	cmake --build $(CHECKED) -j $(JOBS) --target write_seeds
	$(CHECKED)/tests/fuzz/write_seeds tests/fuzz/corpus
	mkdir -p tests/fuzz/corpus/elf
	for image in Vistrel VistrelTest; do \
	  arm-none-eabi-strip --strip-debug -o tests/fuzz/corpus/elf/$$image.elf $(CHECKED)/firmware/$$image.elf || exit 1; \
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
	  main.cpp delay.cpp RTE tests/firmware

bench: host
	build/bench/vistrel_bench

clean:
	rm -rf build
