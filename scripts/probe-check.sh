#!/bin/sh
# Whether an ST-LINK is on the USB bus, asked of st-info's probe listing
# before a target hands the board to OpenOCD or st-flash. With none, one line
# says what to check, and the status is 1.
found=$(st-info --probe 2>/dev/null | sed -n 's/^Found \([0-9][0-9]*\) stlink programmers*$/\1/p')
if [ "${found:-0}" -eq 0 ]; then
  echo "no ST-LINK found: check the USB cable, the probe's udev rule (README, the probe's permission)," \
    "BOOT0 at 0, and CPUTAPID=0x2ba01477 for a clone chip" >&2
  exit 1
fi
