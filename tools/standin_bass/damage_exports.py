#!/usr/bin/env python3
"""Writes a copy of a 32-bit Windows library with one field of its export directory set to
a value, as a bad disk or a hostile user leaves one: `damage_exports.py IN OUT FIELD VALUE`.
FIELD is one of the directory's counts or table addresses (below); VALUE is a number in any
base Python reads (0x7FFFFFF0). Writes OUT under another name first and renames it."""
import os
import struct
import sys

# Offsets of the fields within the 40-byte export directory.
FIELDS = {
    "Name": 12,
    "NumberOfFunctions": 20,
    "NumberOfNames": 24,
    "AddressOfFunctions": 28,
    "AddressOfNames": 32,
    "AddressOfNameOrdinals": 36,
}


def export_directory_offset(image):
    """The file offset of the export directory, through the section that holds it."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[:2] != b"MZ" or image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a Windows library")
    sections, optional_size = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from(
        "<H", image, pe + 20)[0]
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x10B:
        raise ValueError("not a 32-bit library")
    rva = struct.unpack_from("<I", image, optional + 96)[0]
    if rva == 0:
        raise ValueError("no export directory")
    table = optional + optional_size
    for i in range(sections):
        virtual_size, address, raw_size, raw_offset = struct.unpack_from(
            "<IIII", image, table + 40 * i + 8)
        if address <= rva < address + max(virtual_size, raw_size):
            return raw_offset + rva - address
    raise ValueError("no section holds the export directory")


def main(argv):
    if len(argv) != 5 or argv[3] not in FIELDS:
        sys.stderr.write("usage: damage_exports.py IN OUT FIELD VALUE; FIELD one of %s\n" %
                         ", ".join(FIELDS))
        return 2
    with open(argv[1], "rb") as f:
        image = bytearray(f.read())
    at = export_directory_offset(image) + FIELDS[argv[3]]
    struct.pack_into("<I", image, at, int(argv[4], 0) & 0xFFFFFFFF)
    partial = argv[2] + ".partial"
    with open(partial, "wb") as f:
        f.write(image)
    os.replace(partial, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
