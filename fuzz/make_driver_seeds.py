#!/usr/bin/env python3
"""Writes the device driver target's seed corpus (corpus/device_driver/): one well-formed request
of each kind the driver executes, and a few faulty ones. Layout: see device_driver_fuzz.cpp."""
import os
import struct
import sys

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "device_driver")


def seed(flags, request, second=b"", header=(0x0000, 0x0200), second_at=0x3000, toc=None, func=0):
    first, count, steps, leadout = toc or (1, 3, [20, 30], 40)
    steps = (steps + [0] * 8)[:8]
    out = bytes([flags, first, count]) + bytes(s & 0xFF for s in steps) + bytes([leadout & 0xFF])
    out += struct.pack("<HHIHH", header[0], header[1], second_at, len(request), func)
    return out + request + second


def ioctl(control_bytes, cb_at=0x3000, length=26):
    r = bytearray(26)
    r[0], r[2] = length, 3
    struct.pack_into("<HHH", r, 0x0E, cb_at & 15, cb_at >> 4, control_bytes)
    return bytes(r)


def read_long(first, count, buf_at=0x4000, mode=0, raw=1, length=27):
    r = bytearray(27)
    r[0], r[2], r[0x0D] = length, 128, mode
    struct.pack_into("<HHHI", r, 0x0E, buf_at & 15, buf_at >> 4, count, first)
    r[0x18] = raw
    return bytes(r)


def play(first, count, mode=0):
    r = bytearray(22)
    r[0], r[2], r[0x0D] = 22, 132, mode
    struct.pack_into("<II", r, 0x0E, first, count)
    return bytes(r)


SEEDS = {
    "disc_info": seed(0, ioctl(7), bytes([10, 0, 0, 0, 0, 0, 0])),
    "track_info": seed(0, ioctl(7), bytes([11, 2, 0, 0, 0, 0, 0])),
    "upc": seed(4, ioctl(11), bytes([14] + [0] * 10)),
    "device_status": seed(0, ioctl(5), bytes([6, 0, 0, 0, 0])),
    "sector_size": seed(0, ioctl(4), bytes([7, 1, 0, 0])),
    "read_long": seed(0, read_long(10, 3)),
    "read_long_red_book": seed(0, read_long(0x000210, 2, mode=1)),
    "read_long_past_memory": seed(0, read_long(0, 30, buf_at=0xFFFF0)),
    "play": seed(0, play(0, 50)),
    "through_int2f": seed(1, ioctl(7), bytes([10, 0, 0, 0, 0, 0, 0])),
    "int2f_other_drive": seed(1 | 0x20, ioctl(7), bytes([10, 0, 0, 0, 0, 0, 0])),
    "int2f_install_check": seed(1 | 0x10, b""),
    "header_at_top": seed(0, ioctl(7), header=(0xFFFF, 0xFFFF)),
    "short_control_block": seed(0, ioctl(3), bytes([10, 0, 0])),
    "unknown_command": seed(0, bytes([27, 0, 12]) + bytes(24)),
    "no_disc": seed(2, ioctl(7), bytes([10, 0, 0, 0, 0, 0, 0])),
    "many_tracks": seed(0, ioctl(7), bytes([11, 9, 0, 0, 0, 0, 0]), toc=(7, 8, [5, -3, 7, 0, 9, 1, 2, 3], 4)),
}

os.makedirs(HERE, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
sys.exit(0)
