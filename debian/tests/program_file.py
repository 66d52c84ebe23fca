"""A small Windows program file holding one icon, for the tests of the installed programs.

The icon is 32 x 32 pixels at 32 bits, opaque, red in its left half and blue in its right, so
that a test can tell from the pixels alone that the icon was read, kept the right way round and
scaled by a whole factor. The file is a PE32 program with a code section and a resource section
holding the icon (RT_ICON 1) and its group (RT_GROUP_ICON 1), laid out as the project's own
test writers lay out theirs (tests/support/PeFileBuilder.h).
"""

import struct

SIZE = 32
RED = (255, 0, 0, 255)
BLUE = (0, 0, 255, 255)

RT_ICON = 3
RT_GROUP_ICON = 14
ENGLISH = 0x409
RESOURCE_FILE_OFFSET = 0x400
RESOURCE_RVA = 0x3000
CODE_FILE_OFFSET = 0x200
CODE_RVA = 0x1000
CODE_SIZE = 0x200


def colour_at(x, _y):
    return RED if x < SIZE // 2 else BLUE


def icon_image():
    """The icon resource: a BMP header, the pixels bottom-up as BGRA, then an empty mask."""
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for y in reversed(range(SIZE)):
        for x in range(SIZE):
            r, g, b, a = colour_at(x, y)
            pixels += bytes((b, g, r, a))
    mask_row = ((SIZE + 31) // 32) * 4
    return header + bytes(pixels) + bytes(mask_row * SIZE)


def group_data(image):
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHIH", SIZE, SIZE, 0, 0, 1, 32, len(image), 1)
    return header + entry


def directory(entries):
    """A resource directory: its header, then (id, offset) entries, all numbered."""
    out = struct.pack("<IIHHHH", 0, 0, 4, 0, 0, len(entries))
    for identifier, offset in entries:
        out += struct.pack("<II", identifier, offset)
    return out


def resource_section(image):
    """The tree (types, then one name each, then one language each), its data entries, data."""
    group = group_data(image)
    subdirectory = 0x80000000
    root_size = 16 + 8 * 2
    one_entry = 16 + 8
    type_at = [root_size, root_size + one_entry]
    name_at = [root_size + 2 * one_entry, root_size + 3 * one_entry]
    data_entry_at = [root_size + 4 * one_entry, root_size + 4 * one_entry + 16]
    data_at = [data_entry_at[1] + 16]
    data_at.append((data_at[0] + len(image) + 3) & ~3)

    out = directory([(RT_ICON, subdirectory | type_at[0]), (RT_GROUP_ICON, subdirectory | type_at[1])])
    for kind in range(2):
        out += directory([(1, subdirectory | name_at[kind])])
    for kind in range(2):
        out += directory([(ENGLISH, data_entry_at[kind])])
    for at, data in zip(data_at, (image, group)):
        out += struct.pack("<IIII", RESOURCE_RVA + at, len(data), 0, 0)
    out += image
    out += bytes(data_at[1] - len(out))
    out += group
    return out


def section_header(name, size, rva, file_offset):
    return struct.pack("<8sIIIIIIHHI", name, size, rva, size, file_offset, 0, 0, 0, 0, 0x40000040)


def program_file():
    """The whole program file, and the icon image it holds."""
    image = icon_image()
    resources = resource_section(image)
    pe_header_at = 0x40
    out = bytearray(b"MZ")
    out += bytes(0x3C - len(out))
    out += struct.pack("<I", pe_header_at)
    out += b"PE\0\0"
    out += struct.pack("<HHIIIHH", 0x14C, 2, 0, 0, 0, 224, 0x0102)
    optional_header = bytearray(struct.pack("<H", 0x10B))
    optional_header += bytes(92 - len(optional_header))
    optional_header += struct.pack("<I", 16)
    for index in range(16):
        if index == 2:
            optional_header += struct.pack("<II", RESOURCE_RVA, len(resources))
        else:
            optional_header += bytes(8)
    out += optional_header
    out += section_header(b".text", CODE_SIZE, CODE_RVA, CODE_FILE_OFFSET)
    out += section_header(b".rsrc", len(resources), RESOURCE_RVA, RESOURCE_FILE_OFFSET)
    out += bytes(CODE_FILE_OFFSET - len(out))
    out += b"\xcc" * CODE_SIZE
    out += bytes(RESOURCE_FILE_OFFSET - len(out))
    out += resources
    return bytes(out), image


def write_program_file(path):
    data, image = program_file()
    with open(path, "wb") as out:
        out.write(data)
    return image


def icon_file_of(image):
    """The icon file that holds the one image as the program stores it."""
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22) + image


def mismatches(picture, scale):
    """Where an RGBA picture is not the icon enlarged `scale` times, as a list of descriptions."""
    found = []
    if picture.size != (SIZE * scale, SIZE * scale):
        return [f"size {picture.size}, not {SIZE * scale} x {SIZE * scale}"]
    rgba = picture.convert("RGBA")
    for y in range(0, SIZE * scale, max(1, scale // 2)):
        for x in range(0, SIZE * scale, max(1, scale // 2)):
            wanted = colour_at(x // scale, y // scale)
            got = rgba.getpixel((x, y))
            if got != wanted:
                found.append(f"({x}, {y}) is {got}, not {wanted}")
    return found
