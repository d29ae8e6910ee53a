#!/usr/bin/env python3
"""Writes the raw 2352-byte sectors of an ISO 9660 image, as a CD image's BIN file holds them.

Usage: make_bincue.py ISO BIN mode1|mode2 [LEADING_SECTORS]

Each 2048-byte sector of the ISO becomes one raw sector: the sync pattern (00, ten FF, 00),
the header (the sector's address as BCD minute, second and frame, counted from 00:02:00 as on
a disc, then the mode), for mode 2 form 1 the 8-byte subheader (twice: file 0, channel 0,
submode 08 "data", coding 0), the 2048 data bytes, and the error detection and correction
bytes left zero: this is ours, for the tests, and no reader of ours checks them.
LEADING_SECTORS raw zero sectors (an audio pregap) are written before the track.
"""
import sys

SYNC = b"\x00" + b"\xff" * 10 + b"\x00"
FRAMES_PER_SECOND = 75
LEAD_IN_FRAMES = 150


def bcd(n):
    return ((n // 10) << 4) | (n % 10)


def header(lba, mode):
    frames = lba + LEAD_IN_FRAMES
    minute, rest = divmod(frames, 60 * FRAMES_PER_SECOND)
    second, frame = divmod(rest, FRAMES_PER_SECOND)
    return bytes([bcd(minute), bcd(second), bcd(frame), mode])


def raw_sector(lba, data, mode):
    if mode == 1:
        return SYNC + header(lba, 1) + data + b"\x00" * 288
    subheader = bytes([0, 0, 0x08, 0]) * 2
    return SYNC + header(lba, 2) + subheader + data + b"\x00" * 280


def main():
    iso, out, mode_name = sys.argv[1:4]
    leading = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    mode = {"mode1": 1, "mode2": 2}[mode_name]
    with open(iso, "rb") as src, open(out, "wb") as dst:
        dst.write(b"\x00" * 2352 * leading)
        lba = 0
        while True:
            data = src.read(2048)
            if not data:
                break
            dst.write(raw_sector(lba, data.ljust(2048, b"\x00"), mode))
            lba += 1


if __name__ == "__main__":
    main()
