# make        the firmware image build/firmware/Vistrel.elf (.bin, .hex, .map)
# make demo   the image on the emulated board: build/demo/frames.txt, link.vcd,
#             screen.png and the screen in the terminal
# make test   everything built, every test run
# make bench  how fast the host runs the emulated board and the decoder
# make sigrok-decoder  the link's decoder for sigrok-cli and PulseView, into
#             the user's decoder directory
# make flash  an image written to a board through an ST-LINK with OpenOCD
#             (IMAGE=Counter or IMAGE=path/to.elf for another than Vistrel;
#             CPUTAPID=0x2ba01477 for a clone chip); flash-stlink with st-flash
# make debug  OpenOCD's GDB server, gdb-multiarch attached with the image's symbols
JOBS ?= $(shell nproc)
TOOLCHAIN := $(CURDIR)/cmake/arm-none-eabi.cmake

.PHONY: all firmware host demo test bench clean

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

# A board on the desk, through an ST-LINK on its SWD pins.
IMAGE ?= Vistrel
IMAGE_ELF := $(if $(filter %.elf,$(IMAGE)),$(IMAGE),build/firmware/$(IMAGE).elf)
# the debug port ID OpenOCD expects; clone chips report another one
CPUTAPID ?=
OPENOCD := $(strip openocd -f interface/stlink.cfg $(if $(CPUTAPID),-c "set CPUTAPID $(CPUTAPID)") -f target/stm32f1x.cfg)
OPENOCD_LOG ?= build/openocd.log

.PHONY: flash flash-stlink debug
flash: firmware
	scripts/install-deps.sh board
	$(OPENOCD) -c "program $(IMAGE_ELF) verify reset exit"

flash-stlink: firmware
	scripts/install-deps.sh board
	st-flash --reset write $(IMAGE_ELF:.elf=.bin) 0x08000000

# gdb starts OpenOCD on a pipe and ends it when it quits; OpenOCD's messages go
# to its log instead of gdb's terminal
debug: firmware
	scripts/install-deps.sh board
	mkdir -p $(dir $(OPENOCD_LOG))
	gdb-multiarch -q $(IMAGE_ELF) \
	  -ex 'target extended-remote | $(OPENOCD) -c "gdb_port pipe; log_output $(OPENOCD_LOG)"' \
	  -ex 'monitor reset halt'

clean:
	rm -rf build
