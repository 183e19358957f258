#!/usr/bin/env python3
"""Writes the seed corpora of the readers' targets that are not files a run left:
corpus/accuraterip_response/ and corpus/http_answer/ (a real disc's AccurateRip response, alone
and as servers answer it), corpus/track_list/ (TRACKS words), corpus/drive_model/ (drive model
descriptions) and corpus/cue_image/ (sheets naming disc.bin, with sessions and gaps).

The seeds of corpus/run_record/ are the records sondrift wrote ripping libcdio's test image
cdda_4_5.cue, those of corpus/rip_log/ the logs sondrift-disc wrote ripping the generated disc of
rip_log_fuzz.cpp (make_test_disc --tracks 10,12 --pregaps 0,3 --catalog 0761234567890
--silence 0+25; plain, --test, and --test with SONDRIFT_DRIVE_MODEL=error=14-16:3); they are
kept as they are, not made here."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# "Heroes of Might and Magic II" (Poland, 2001), a mixed-mode CD: its response's entries at
# confidence 1 by their place, as ARver's test suite reads the database's file
# (github.com/arcctgx/ARver, tests/data/responses/dBAR-042-00b15696-110290c9-b6115d2b.json);
# every other entry at confidence 0. The frame-450 sums are left out there, 0 here.
MIXED_IDS = (42, 0x00b15696, 0x110290c9, 0xb6115d2b)
MIXED_HELD = {2: 1316541532, 3: 3857593444, 4: 1458466614, 5: 1197449468, 6: 1276998763,
              7: 2756109372, 8: 4118715829, 9: 2821774472, 10: 3433797188, 11: 2155638123,
              12: 3417073421, 13: 1954315826, 14: 2990527351, 15: 1115272046, 16: 2044955904,
              17: 809693221, 18: 1503437234, 19: 47665362, 21: 4165608959, 22: 4077996722,
              23: 264381082, 24: 693203123, 28: 375760227, 42: 2239180780}


def submission(ids, entries):
    out = struct.pack("<BIII", *ids)
    for confidence, checksum, frame450 in entries:
        out += struct.pack("<BII", confidence, checksum, frame450)
    return out


def mixed_response():
    return submission(MIXED_IDS, [(1, MIXED_HELD[p], 0) if p in MIXED_HELD else (0, 0, 0)
                                  for p in range(1, 43)])


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def responses():
    mixed = mixed_response()
    small = (3, 0x000013a1, 0x0000402a, 0x0f001f03)
    write("accuraterip_response", "mixed_mode_42", mixed)
    write("accuraterip_response", "two_submissions",
          submission(small, [(3, 0x11111111, 1), (3, 0x22222222, 2), (0, 0, 0)]) +
          submission(small, [(5, 0xaaaaaaa1, 1), (2, 0x22222222, 2), (0, 0, 0)]))
    write("accuraterip_response", "cut_short", mixed[:100])

    def answer(status, headers, body):
        head = "HTTP/1.1 %s\r\n" % status + "".join("%s\r\n" % h for h in headers) + "\r\n"
        return head.encode() + body

    length = "Content-Length: %d" % len(mixed)
    write("http_answer", "ok", answer("200 OK", ["Content-Type: application/octet-stream", length,
                                                 "Connection: close"], mixed))
    chunks = b"".join(b"%x\r\n%s\r\n" % (len(mixed[i:i + 200]), mixed[i:i + 200]) for i in range(0, len(mixed), 200))
    write("http_answer", "ok_chunked", answer("200 OK", ["Transfer-Encoding: chunked"], chunks + b"0\r\n\r\n"))
    write("http_answer", "ok_cut_short", answer("200 OK", [length], mixed[:300]))
    write("http_answer", "ok_until_closed", b"HTTP/1.0 200 OK\r\n\r\n" + mixed)
    write("http_answer", "not_found", answer("404 Not Found", ["Content-Type: text/html", "Content-Length: 9"],
                                             b"not here\n"))
    write("http_answer", "moved", answer("301 Moved Permanently", ["Location: http://127.0.0.1:1/x",
                                                                   "Content-Length: 0"], b""))
    write("http_answer", "server_error", answer("500 Internal Server Error", ["Content-Length: 0"], b""))
    write("http_answer", "other_disc", answer("200 OK", ["Content-Length: 80"],
                                              submission(small, [(1, 1, 1), (1, 2, 2), (1, 3, 3)])[:80]))


def words():
    for name, word in [("one", "3"), ("list_and_range", "1,4-6"), ("open_range", "12-"), ("repeats", "6-6,2,2"),
                       ("data_track", "1"), ("past_the_disc", "7"), ("top", "99"), ("too_high", "100"),
                       ("backwards", "5-3"), ("empty_item", "1,,2"), ("leading_zero", "07"), ("path", "./123")]:
        write("track_list", name, word)
    for name, text in [("offset_and_jitter", "offset=-2352,jitter=8,seed=7"),
                       ("faults", "error=100-120:3x2,error=400:2,flaky=50000,seed=3"),
                       ("garble_and_c2", "garble=10-20,garble=300-301,c2=wrong,cache=64"),
                       ("slip_and_speed", "slip=100000,speed=8,c2=none"),
                       ("pass", "jitter=4,slip=10,seed=12345678901234567890"),
                       ("log_named", "offset=4,log=/dev/null,logtrack=3"),
                       ("empty", "")]:
        write("drive_model", name, text)


def sheets():
    enhanced = """REM DISCID 2F0A1B03
CATALOG 0724384260927
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    ISRC USRC17607839
    FLAGS PRE
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 00 02:58:00
    INDEX 01 03:00:00
REM SESSION 02
  TRACK 03 MODE1/2352
    INDEX 01 06:00:00
"""
    pregaps = """FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    PREGAP 00:02:00
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 00 01:59:00
    INDEX 01 02:00:00
    POSTGAP 00:01:00
  TRACK 03 AUDIO
    PREGAP 00:03:00
    INDEX 01 04:00:00
"""
    hidden = """FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 00 00:00:00
    INDEX 01 00:30:00
  TRACK 02 AUDIO
    INDEX 00 02:00:00
    INDEX 01 02:01:00
  TRACK 03 AUDIO
    INDEX 00 05:00:00
    INDEX 01 05:03:00
"""
    three = """REM SESSION 01
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
REM SESSION 02
  TRACK 02 AUDIO
    INDEX 01 01:00:00
REM SESSION 03
  TRACK 03 MODE2/2352
    PREGAP 00:02:00
    INDEX 01 02:00:00
"""
    for name, text in [("enhanced_cd", enhanced), ("pregaps_and_postgap", pregaps), ("hidden_track", hidden),
                       ("three_sessions", three)]:
        write("cue_image", name, text)


responses()
words()
sheets()
