# Walks a stretch of the firmware one instruction at a time under GDB and
# prints what it saw, for the test to check against the image's disassembly:
#   stop ADDRESS     every place the core stopped at
#   hit ADDRESS      a breakpoint of WALK_BREAKPOINTS that stopped the core
#   problem TEXT     a stop GDB did not recognise, or one at the wrong place
# Settings, from the environment (addresses in hex):
#   WALK_FROM        where the walk starts; the board runs there from power-on
#   WALK_TO          where the walk ends
#   WALK_CALL        optional: the function the idle loop WALK_IDLE calls, and
#                    returns to WALK_IDLE from
#   WALK_FROM_IN_CALL, WALK_TO_IN_CALL  optional, "1": the place is in that
#                    call, reached once the run is idle
#   WALK_BREAKPOINTS optional: a file of addresses, one a line; after the
#                    walk, the board runs again from power-on to WALK_FROM and
#                    on to WALK_TO with a breakpoint on each
# A loop's branch back is stepped a few times, then the core runs to the
# instruction after the branch; a function called often is stepped through
# a few times, then run to its return.
import os
import re

import gdb

LOOP_STEPS = 3
CALL_STEPS = 2
BATCH = 255  # the board holds 256 breakpoints: one is left for the stop at the end


def report(kind, value):
    print("%s %s" % (kind, value), flush=True)


def pc():
    return int(gdb.parse_and_eval("$pc")) & 0xFFFFFFFF


def instruction(address):
    return gdb.selected_frame().architecture().disassemble(address)[0]


def run(command):
    last_stop.clear()
    return gdb.execute(command, to_string=True)


# How GDB took the last stop: a signal is a stop it has no reason of its own for.
last_stop = []


def on_stop(event):
    last_stop[:] = [event]


gdb.events.stop.connect(on_stop)

# Instructions are read from the image's read-only sections, not from the
# board at every stop: the walk is about where the core stops.
gdb.execute("set trust-readonly-sections on")


def recognised(output):
    unexplained = last_stop and isinstance(last_stop[0], gdb.SignalEvent)
    return not unexplained and "signal" not in output and "the run has" not in output


def stopped_by_breakpoint():
    return bool(last_stop) and isinstance(last_stop[0], gdb.BreakpointEvent)


def checked_stop(command, output, expected=None):
    at = pc()
    report("stop", hex(at))
    if not recognised(output):
        report("problem", "%s at %s: %s" % (command, hex(at), output.strip().replace("\n", " | ")))
        return False
    if expected is not None and at != expected:
        report("problem", "%s stopped at %s instead of %s" % (command, hex(at), hex(expected)))
        return False
    return True


def is_call(asm):
    return asm.split()[0] in ("bl", "blx")


# B, B<cond>, CBZ and CBNZ: a branch to an address of the code
BRANCH = re.compile(r"^(b(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)?(\.n|\.w)?|cbn?z)$")


def is_branch(asm):
    return BRANCH.match(asm.split()[0]) is not None


# The PC first: once LR is written, GDB takes the frame for another one.
# After each write GDB selects again the frame it had selected, found by its
# id; where LR already returns to where the PC was, that is now the caller's
# frame, so the innermost one is selected anew.
def start_call(function, back_to):
    gdb.execute("set $pc = %d" % function)
    gdb.newest_frame().select()
    gdb.execute("set $lr = %d" % (back_to | 1))
    gdb.newest_frame().select()


def conditional(asm):
    mnemonic = asm.split()[0]
    return is_branch(asm) and mnemonic.split(".")[0] not in ("b",)


def branch_target(asm):
    match = re.search(r"0x([0-9a-f]+)", asm)
    return int(match.group(1), 16) if match else None


# The addresses of the function that holds `address`, when its debug
# information says.
def function_range(address):
    block = gdb.block_for_pc(address)
    while block is not None and block.function is None:
        block = block.superblock
    return (block.start, block.end) if block is not None else (0, 1 << 32)


# Where a loop's iterations leave the instructions they ran in the loop's own
# function: the successors of its conditional branches that no iteration ran.
def loop_exits(branch, body):
    start, end = function_range(branch)
    inside = set(address for address in body if start <= address < end)
    exits = set()
    for address in inside:
        step = instruction(address)
        if not conditional(step["asm"]):
            continue
        for successor in (address + step["length"], branch_target(step["asm"])):
            if successor is not None and successor not in inside:
                exits.add(successor)
    return exits


def run_to_any(command, places):
    placed = [gdb.Breakpoint("*%d" % place, temporary=True) for place in places]
    output = run("continue")
    for breakpoint in placed:
        if breakpoint.is_valid():
            breakpoint.delete()
    at = pc()
    if not checked_stop(command, output):
        return False
    if at not in places:
        report("problem", "%s stopped at %s, none of %s" % (command, hex(at), [hex(p) for p in places]))
        return False
    return True


def sp():
    return int(gdb.parse_and_eval("$sp")) & 0xFFFFFFFF


def walk(to):
    history = []  # (PC, SP) of each instruction stepped
    taken = {}  # a loop's branch back: the times taken, where in history it was last
    calls = {}
    while pc() != to:
        at = pc()
        step = instruction(at)
        history.append((at, sp()))
        if not checked_stop("stepi", run("stepi")):
            return
        now = pc()
        if is_call(step["asm"]) and now != at + step["length"]:
            calls[now] = calls.get(now, 0) + 1
            if calls[now] > CALL_STEPS and not run_to_any("continue to the return", {at + step["length"]}):
                return
        elif is_branch(step["asm"]) and now <= at and "+" in step["asm"]:  # not a tail call
            count, last = taken.get(at, (0, len(history)))
            body = history[last:]
            # the iteration before it in the same call: it starts at the target,
            # and never returns from the loop's function on the way
            if not body or body[0][0] != now or any(place[1] > sp() for place in body):
                count, body = 0, []
            taken[at] = (count + 1, len(history))
            exits = loop_exits(at, [place[0] for place in body])
            if count + 1 >= LOOP_STEPS and exits and not run_to_any("continue to the loop's exit", exits):
                return


# The board from wherever it is to a place of the walk: through the boot to
# the idle loop and into the call first when the place is in it.
def reach(place, in_call, call, idle):
    if in_call and pc() != place:
        if pc() != idle and not run_to_any("run to the idle loop", {idle}):
            return False
        start_call(call, idle)
    return pc() == place or run_to_any("run to the walk's start", {place})


# The stretch from the walk's start to its end, given to `go` a leg at a
# time: through the idle loop into the call when it ends in the call.
def legs(go, start, to):
    place, in_call, call, idle = to
    if in_call and not start[1]:
        if not go(idle):
            return False
        start_call(call, idle)
    return go(place)


# With a breakpoint on each address, the run from power-on to the walk's start
# and on to its end: every stop there must be one of them, GDB's own.
def breakpoint_run(start, to, addresses):
    # inserted once each, not again at every stop
    run("set breakpoint always-inserted on")
    for first in range(0, len(addresses), BATCH):
        batch = set(addresses[first:first + BATCH])
        run("delete")
        run("monitor reset")
        run("flushregs")
        if not reach(*start):
            return
        numbers = {}
        for address in batch:
            output = run("break *%d" % address)
            if "adjusted" in output:
                report("problem", "GDB moved the breakpoint at %s: %s" % (hex(address), output.strip()))
            numbers[address] = gdb.breakpoints()[-1]

        def go(end):
            if pc() == end:
                return True
            end_stop = gdb.Breakpoint("*%d" % end, temporary=True)
            while True:
                output = run("continue")
                at = pc()
                if at == end:
                    break
                if not recognised(output) or at not in numbers or not stopped_by_breakpoint():
                    report("problem", "continue stopped at %s: %s" % (hex(at), output.strip().replace("\n", " | ")))
                    return False
                report("hit", hex(at))
                numbers.pop(at).delete()
            if end_stop.is_valid():
                end_stop.delete()
            return True

        if not legs(go, start, to):
            return
    run("delete")


def main():
    call = int(os.environ.get("WALK_CALL", "0"), 16)
    idle = int(os.environ.get("WALK_IDLE", "0"), 16)
    start = (int(os.environ["WALK_FROM"], 16), os.environ.get("WALK_FROM_IN_CALL") == "1", call, idle)
    to = (int(os.environ["WALK_TO"], 16), os.environ.get("WALK_TO_IN_CALL") == "1", call, idle)

    def go(end):
        walk(end)
        return pc() == end

    if reach(*start) and legs(go, start, to):
        listing = os.environ.get("WALK_BREAKPOINTS")
        if listing:
            with open(listing) as lines:
                breakpoint_run(start, to, [int(line, 16) for line in lines if line.strip()])
    report("end", hex(pc()))


main()
