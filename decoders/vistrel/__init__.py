'''
The link of the Vistrel serial graphic display module, stacked on the i2c
decoder: one annotation per frame that names the driver function which sends
it, with that function's parameters (text shown as its ASCII and GB2312
characters), the text on a row of its own, and a row of what the module would
refuse or ignore.

The link looks like I²C, but its first byte is the module address sent as
eight plain bits, and nothing answers on the ninth clock: the i2c decoder's
7-bit address and read/write bit are put back together into that byte, and
its ACK/NACK and read/write are ignored.
'''

from .pd import Decoder
