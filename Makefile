# make        the firmware image build/firmware/Vistrel.elf (.bin, .hex, .map)
# make demo   the image on the emulated board: build/demo/frames.txt, link.vcd,
#             screen.png and the screen in the terminal
# make test   everything built, every test run
# make debug-sim  the demonstration under the GDB server, gdb-multiarch attached
# make bench  how fast the host runs the emulated board and the decoder
# make sigrok-decoder  the link's decoder for sigrok-cli and PulseView, into
#             the user's decoder directory
JOBS ?= $(shell nproc)
TOOLCHAIN := $(CURDIR)/cmake/arm-none-eabi.cmake

.PHONY: all firmware host demo test bench clean debug-sim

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

# The run's own output goes to build/demo/debug-sim.txt, shown when GDB quits
# (quitting detaches: the run goes on to its end).
GDB_PORT ?= 3333
debug-sim: host
	mkdir -p build/demo
	build/sim/vistrel-sim run build/firmware/Vistrel.elf --gdb $(GDB_PORT) --frames build/demo/frames.txt \
	  --vcd build/demo/link.vcd --png build/demo/screen.png > build/demo/debug-sim.txt 2>&1 & sim=$$!; \
	until grep -qs 'waiting for GDB' build/demo/debug-sim.txt || ! kill -0 $$sim 2>/dev/null; do sleep 0.1; done; \
	kill -0 $$sim 2>/dev/null && gdb-multiarch -q build/firmware/Vistrel.elf -ex 'target remote :$(GDB_PORT)'; \
	wait $$sim; status=$$?; cat build/demo/debug-sim.txt; exit $$status

test: host
	ctest --test-dir build --output-on-failure -j $(JOBS)

bench: host
	scripts/install-deps.sh bench
	build/bench/vistrel_bench

# where libsigrokdecode looks for a user's own decoders
SIGROK_DECODERS ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/libsigrokdecode/decoders

.PHONY: sigrok-decoder
sigrok-decoder:
	mkdir -p "$(SIGROK_DECODERS)/vistrel"
	install -m 644 decoders/vistrel/*.py "$(SIGROK_DECODERS)/vistrel/"

clean:
	rm -rf build
