'''
What a frame of the display module's link says: the driver function that
sends it, with the parameters that function takes, the text it carries, and
what the module would refuse in it. The rules are the module's: the first
byte is the module address, then the command code and its parameters; a
positioned text frame opens with the cursor command's bytes (0x20 x y for
plain text, 0x29 x y for the p-variants) ahead of the text code.
'''

# Problem kinds, one annotation class each.
OTHER_ADDRESS = 'other-address'
UNKNOWN_CODE = 'unknown-code'
WRONG_LENGTH = 'wrong-length'
NO_TERMINATOR = 'no-terminator'
CUT_FRAME = 'cut-frame'

CURSOR, CURSOR_P = 0x20, 0x29
DRAW_CIRCLE, INVERSELY_AREA = 0x38, 0x3C

# A bitmap number: two bytes, high first. Every other parameter is one byte.
N16 = ('n', 2)

# Commands with fixed parameters: code -> (driver function, parameters in the
# order sent[, their names in the order the function takes them]).
FIXED = {
    0x01: ('reset', ()),
    0x10: ('clear', ()),
    0x11: ('display_on', ()),
    0x12: ('display_off', ()),
    0x13: ('brightness', ('n',)),
    0x20: ('cursor', ('x', 'y')),
    0x21: ('spacing', ('xs', 'ys')),
    0x29: ('cursor_p', ('x', 'y')),
    0x2A: ('x_spacing_p', ('xs',)),
    0x30: ('draw_pixel', ('x', 'y')),
    0x31: ('delete_pixel', ('x', 'y')),
    0x32: ('draw_line', ('x1', 'y1', 'x2', 'y2')),
    0x33: ('delete_line', ('x1', 'y1', 'x2', 'y2')),
    0x34: ('draw_rectangle', ('x1', 'y1', 'x2', 'y2')),
    0x35: ('delete_rectangle', ('x1', 'y1', 'x2', 'y2')),
    0x36: ('draw_fill_rectangle', ('x1', 'y1', 'x2', 'y2')),
    0x37: ('delete_fill_rectangle', ('x1', 'y1', 'x2', 'y2')),
    0x38: ('draw_circle', ('x', 'y', 'r')),
    0x39: ('delete_circle', ('x', 'y', 'r')),
    0x3A: ('draw_fill_circle', ('x', 'y', 'r')),
    0x3B: ('delete_fill_circle', ('x', 'y', 'r')),
    0x3C: ('inversely_area', ('x1', 'y1', 'x2', 'y2')),
    0x3D: ('display_bmp', (N16,)),
    # x, y on the panel go out before px, py in the bitmap
    0x3E: ('display_bmp_block', (N16, 'x', 'y', 'px', 'py', 'w', 'h'),
           ('n', 'px', 'py', 'x', 'y', 'w', 'h')),
}

# Text codes -> (function without position, function with position, the
# prefix a positioned frame opens with). A number goes out as the digits of
# its text twin, so its frame is that text function's.
TEXT = {
    0x24: ('print_string_5x7', 'print_string_5x7_xy', CURSOR),
    0x25: ('print_string_6x12', 'print_string_6x12_xy', CURSOR),
    0x26: ('print_string_8x16', 'print_string_8x16_xy', CURSOR),
    0x27: ('print_string_12', 'print_string_12_xy', CURSOR),
    0x28: ('print_string_16', 'print_string_16_xy', CURSOR),
    0x2B: ('print_string_8x16_p', 'print_string_8x16_xy_p', CURSOR_P),
    0x2C: ('print_string_16_p', 'print_string_16_xy_p', CURSOR_P),
    0x2D: ('print_string_5x7_P', 'print_string_5x7_xy_P', CURSOR_P),
}


class Meaning:
    '''What one frame says, for the three annotation rows.'''

    def __init__(self):
        self.command = ''        # the call, as `name p=v ... "text"`
        self.name = ''           # the function name alone, for narrow views
        self.text = None         # the characters of a text frame
        self.text_bytes = None   # (first, last) index of the text in the frame
        self.problems = []       # (kind, message)

    def problem(self, kind, message):
        self.problems.append((kind, message))


def hex_bytes(data):
    return ' '.join('%02X' % b for b in data)


def is_gb2312_byte(b):
    return 0xA1 <= b <= 0xFE


def shown_text(payload):
    '''The bytes of a text as characters: ASCII as it is, GB2312 pairs as the
    characters they encode, \\r and \\n as escapes, and every other byte, or a
    pair that encodes nothing, as \\xNN.'''
    out = []
    i = 0
    while i < len(payload):
        b = payload[i]
        if b in (0x22, 0x5C):
            out.append('\\' + chr(b))
        elif 0x20 <= b <= 0x7E:
            out.append(chr(b))
        elif b == 0x0D:
            out.append('\\r')
        elif b == 0x0A:
            out.append('\\n')
        elif is_gb2312_byte(b) and i + 1 < len(payload) and is_gb2312_byte(payload[i + 1]):
            try:
                out.append(bytes(payload[i:i + 2]).decode('gb2312'))
                i += 2
                continue
            except UnicodeDecodeError:
                out.append('\\x%02X' % b)
        else:
            out.append('\\x%02X' % b)
        i += 1
    return ''.join(out)


def length_is(meaning, name, command, wanted):
    '''The module's length rule: `command` is every byte after the address.'''
    if len(command) == wanted:
        return True
    meaning.name = name
    meaning.command = ' '.join([name, hex_bytes(command[1:])]).rstrip()
    meaning.problem(WRONG_LENGTH, '%s takes %d bytes after the address, the frame has %d'
                    % (name, wanted, len(command)))
    return False


def fixed_command(meaning, code, command):
    entry = FIXED[code]
    name = entry[0]
    sent = [p if isinstance(p, tuple) else (p, 1) for p in entry[1]]
    if not length_is(meaning, name, command, 1 + sum(width for _, width in sent)):
        return
    values = {}
    at = 1
    for parameter, width in sent:
        values[parameter] = int.from_bytes(bytes(command[at:at + width]), 'big')
        at += width
    taken = entry[2] if len(entry) > 2 else values.keys()
    meaning.name = name
    meaning.command = ' '.join([name] + ['%s=%d' % (p, values[p]) for p in taken])


def text_command(meaning, name, position, payload, first):
    '''A text frame: `position` the x=.. y=.. words of a positioned frame,
    `first` the index in the frame of the text's first byte.'''
    meaning.name = name
    if 0x00 in payload:
        end = payload.index(0x00)
        extra = payload[end + 1:]
        if extra:
            meaning.problem(WRONG_LENGTH, 'bytes after the terminator of the text: ' + hex_bytes(extra))
    else:
        end = len(payload)
        meaning.problem(NO_TERMINATOR, 'text without its terminator 0x00 before the stop')
    meaning.text = shown_text(payload[:end])
    meaning.text_bytes = (first, first + end - 1) if end else None
    meaning.command = ' '.join([name] + position + ['"%s"' % meaning.text])


def positioned(meaning, command):
    '''The cursor commands, and the position prefix of a positioned text.'''
    prefix = command[0]
    if len(command) <= 3:
        fixed_command(meaning, prefix, command)
        return
    x, y, code = command[1], command[2], command[3]
    text = TEXT.get(code)
    if text is None or text[2] != prefix:
        fixed_command(meaning, prefix, command[:3])
        meaning.command += ' ' + hex_bytes(command[3:])
        meaning.problem(UNKNOWN_CODE, 'position prefix 0x%02X before code 0x%02X, which is no text of its kind'
                        % (prefix, code))
        return
    text_command(meaning, text[1], ['x=%d' % x, 'y=%d' % y], command[4:], 5)


def meaning_of(frame, address):
    '''The meaning of a frame (its bytes, the address first) for the module
    at `address`.'''
    meaning = Meaning()
    if frame[0] != address:
        meaning.problem(OTHER_ADDRESS, 'frame for module address %d, not %d: the module ignores it'
                        % (frame[0], address))
    command = frame[1:]
    if not command:
        meaning.name = meaning.command = 'address %d' % frame[0]
        meaning.problem(WRONG_LENGTH, 'frame with an address and no command')
        return meaning
    code = command[0]
    if code in (CURSOR, CURSOR_P):
        positioned(meaning, command)
    elif code in TEXT:
        text_command(meaning, TEXT[code][0], [], command[1:], 2)
    elif code == DRAW_CIRCLE and len(command) == 5:
        # the module takes four parameters on the circle's code as an inversion
        fixed_command(meaning, INVERSELY_AREA, command)
        meaning.command += ' (on code 0x38)'
    elif code in FIXED:
        fixed_command(meaning, code, command)
    else:
        meaning.name = 'code %02X' % code
        meaning.command = ' '.join([meaning.name, hex_bytes(command[1:])]).rstrip()
        meaning.problem(UNKNOWN_CODE, 'unknown command code 0x%02X' % code)
    return meaning
