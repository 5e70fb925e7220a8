import sigrokdecode as srd

from .commands import CUT_FRAME, NO_TERMINATOR, OTHER_ADDRESS, UNKNOWN_CODE, WRONG_LENGTH, meaning_of

PROBLEMS = (OTHER_ADDRESS, UNKNOWN_CODE, WRONG_LENGTH, NO_TERMINATOR, CUT_FRAME)
COMMAND, CHARACTERS = 0, 1


class State:
    IDLE = 'IDLE'        # between frames: waiting for a start condition
    ADDRESS = 'ADDRESS'  # start seen: the module address comes next
    BYTES = 'BYTES'      # code and parameters, until the stop condition


class Decoder(srd.Decoder):
    api_version = 3
    id = 'vistrel'
    name = 'Vistrel'
    longname = 'Vistrel serial graphic display module'
    desc = 'Frames of the display module as the driver functions that send them.'
    license = 'mit'
    inputs = ['i2c']
    outputs = []
    tags = ['Display']
    options = (
        {'id': 'address', 'desc': 'Module address (0 to 255)', 'default': 0},
    )
    annotations = (
        ('command', 'Command with its parameters'),
        ('characters', 'Characters of a text'),
        (OTHER_ADDRESS, 'Frame for another module address'),
        (UNKNOWN_CODE, 'Unknown command code'),
        (WRONG_LENGTH, 'Frame of the wrong length'),
        (NO_TERMINATOR, 'Text without its terminator'),
        (CUT_FRAME, 'Frame cut by a start condition'),
    )
    annotation_rows = (
        ('commands', 'Commands', (COMMAND,)),
        ('text', 'Text', (CHARACTERS,)),
        ('problems', 'Problems', tuple(range(2, 2 + len(PROBLEMS)))),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.state = State.IDLE
        self.frame_start = None
        self.bits = []
        self.data = []   # the frame's bytes
        self.spans = []  # (ss, es) of each byte

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)
        self.address = self.options['address']
        if not 0 <= self.address <= 255:
            raise ValueError('the module address must be 0 to 255, not %d' % self.address)

    def decode(self, ss, es, data):
        kind, value = data
        if kind in ('START', 'START REPEAT'):
            if self.state != State.IDLE:
                self.close_frame(ss, cut=True)
            self.open_frame(ss)
        elif kind == 'BITS':
            self.bits = list(value)
        elif kind in ('ADDRESS WRITE', 'ADDRESS READ') and self.state == State.ADDRESS:
            self.take_byte(ss, es, self.address_byte(kind, value))
            self.state = State.BYTES
        elif kind in ('DATA WRITE', 'DATA READ') and self.state == State.BYTES:
            self.take_byte(ss, es, value)
        elif kind == 'STOP' and self.state != State.IDLE:
            self.close_frame(es)

    def address_byte(self, kind, value):
        '''The eight bits as sent: the i2c decoder splits them into a 7-bit
        address and a read/write bit, which this link does not have.'''
        if len(self.bits) == 8:  # least significant bit first
            return sum(bit[0] << i for i, bit in enumerate(self.bits))
        return (value << 1) | (1 if kind == 'ADDRESS READ' else 0)

    def open_frame(self, ss):
        self.state = State.ADDRESS
        self.frame_start = ss
        self.data = []
        self.spans = []

    def take_byte(self, ss, es, byte):
        self.data.append(byte)
        self.spans.append((ss, es))

    def close_frame(self, end, cut=False):
        self.state = State.IDLE
        if not self.data:
            return
        meaning = meaning_of(self.data, self.address)
        if cut:
            meaning.problem(CUT_FRAME, 'start condition inside the frame: the frame is cut')
        start = self.frame_start
        self.put(start, end, self.out_ann, [COMMAND, [meaning.command, meaning.name]])
        if meaning.text_bytes is not None:
            first, last = meaning.text_bytes
            self.put(self.spans[first][0], self.spans[last][1], self.out_ann, [CHARACTERS, [meaning.text]])
        for kind, message in meaning.problems:
            self.put(start, end, self.out_ann, [2 + PROBLEMS.index(kind), [message]])
