#!/usr/bin/env python3
"""Writes the seed corpora of the image targets: corpus/nrg_image/ (the ends of NRG images whose
chunk lists start at byte 1063104, see nrg_image_fuzz.cpp) and corpus/toc_image/ (cdrdao TOCs
naming disc.bin, see toc_image_fuzz.cpp). Every seed is built here from the format's layout."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
LIST_AT = 1063104  # where the input lands in the target's image


def chunk(name, data):
    return name + struct.pack(">I", len(data)) + data


def cuex(tracks):
    """tracks: [(start, end)]; a lead-in entry, per track index 0 and index 1, then the lead-out.
    libcdio pairs the entries from entry 2 on: a track's index 1 with the next track's index 0."""
    e = [struct.pack(">BBBBi", 0x01, 0, 0, 0, -150)]
    for n, (start, _end) in enumerate(tracks, 1):
        e.append(struct.pack(">BBBBi", 0x01, n, 0, 0, start))
        e.append(struct.pack(">BBBBi", 0x01, n, 1, 0, start))
    e.append(struct.pack(">BBBBi", 0x01, 0xAA, 1, 0, tracks[-1][1]))
    return chunk(b"CUEX", b"".join(e))


def dao(tracks, wide=True):
    head = struct.pack("<I", 0) + b"0761234567890" + bytes([0, 0, 1, 1, len(tracks)])
    entries = b""
    for start, end in tracks:
        common = b"\0" * 12 + bytes([0x09, 0x30, 0x07, 0, 0, 1])
        offsets = [(start + 150) * 2352, (start + 150) * 2352, (end + 150) * 2352]
        entries += common + (struct.pack(">QQQ", *offsets) if wide else struct.pack(">III", *offsets))
    return chunk(b"DAOX" if wide else b"DAOI", head + entries)


def cd_text():
    def pack(kind, track, seq, text):
        return bytes([kind, track, seq, 0]) + text.ljust(12, b"\0") + b"\0\0"
    return chunk(b"CDTX", pack(0x80, 0, 0, b"DISC\0ONE\0TWO")
                 + pack(0x8F, 0, 1, bytes([0, 1, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0]))
                 + pack(0x8F, 1, 2, bytes([0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0]))
                 + pack(0x8F, 2, 3, bytes([0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0])))


def etnf(tracks, wide=False):
    data = b""
    for start, end in tracks:
        offset, length = (start + 150) * 2352, (end - start) * 2352
        if wide:
            data += struct.pack(">QQIIQ", offset, length, 7, start + 150, 0)
        else:
            data += struct.pack(">IIIII", offset, length, 7, start + 150, 0)
    return chunk(b"ETN2" if wide else b"ETNF", data)


def trailer(v2):
    return b"NER5" + struct.pack(">Q", LIST_AT) if v2 else b"NERO" + struct.pack(">I", LIST_AT)


END = chunk(b"END!", b"")
SESSION = chunk(b"SINF", struct.pack(">I", 2)) + chunk(b"MTYP", struct.pack(">I", 1))
TWO = [(0, 150), (150, 300)]

NRG = {
    "cuex_daox_cdtext": cuex(TWO) + dao(TWO) + cd_text() + SESSION + END + trailer(True),
    "cuex_daoi_v1": cuex(TWO) + dao(TWO, wide=False) + END + trailer(False),
    "etnf": etnf([(0, 100), (150, 250)]) + END + trailer(False),
    "etn2_other_chunk": etnf([(0, 300)], wide=True) + chunk(b"RELO", b"\0" * 4) + END + trailer(True),
    "cues": chunk(b"CUES", struct.pack(">BBBBi", 0x01, 0, 0, 0, 0) + struct.pack(">BBBBi", 0x41, 1, 0, 0, 0)
                  + struct.pack(">BBBBi", 0x41, 1, 1, 0, 100) + struct.pack(">BBBBi", 0x01, 0xAA, 1, 0, 0))
            + END + trailer(True),
}

TOC = {
    "two_tracks": 'CD_DA\nCATALOG "0761234567890"\nTRACK AUDIO\nFILE "disc.bin" 0 1:00:00\n'
                  'TRACK AUDIO\nPREGAP 0:02:00\nFILE "disc.bin" 1:00:00 2:00:00\n',
    "start_index": 'CD_DA\nTRACK AUDIO\nCOPY\nPRE_EMPHASIS\nFILE "disc.bin" 0 3:00:00\nSTART 0:01:00\n'
                   'INDEX 0:30:00\nTRACK AUDIO\nFOUR_CHANNEL_AUDIO\nAUDIOFILE "disc.bin" 3:00:00 1:00:00\n',
    "silence_and_text": 'CD_DA\nCD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE "Disc" } }\n'
                        'TRACK AUDIO\nSILENCE 0:02:00\nFILE "disc.bin" 0 0:10:00\n'
                        'TRACK AUDIO\nISRC "USABC0000001"\nZERO 0:01:00\nFILE "disc.bin" 0:10:00 0:20:00\n',
    "swap_start_several_files": 'CD_DA\nTRACK AUDIO\nSWAP\nSILENCE 0:03:00\nFILE "disc.bin" 0 0:10:00\n'
                                'FILE "disc.bin" #4704 0:05:00\nSTART 0:03:00\nTRACK AUDIO\nPREGAP 0:01:00\n'
                                'FILE "disc.bin" 0:20:00 0:05:00\nZERO 0:00:10\n',
    "data_track": 'CD_ROM\nTRACK MODE1_RAW\nDATAFILE "disc.bin" 0:05:00 // data\nTRACK AUDIO\nFILE "disc.bin" 0:05:00 0:05:00\n',
}

for folder, seeds in (("nrg_image", NRG), ("toc_image", TOC)):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as out:
            out.write(data if isinstance(data, bytes) else data.encode())
