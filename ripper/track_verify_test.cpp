// One log entry held against the folder: the entries a finished rip of every track seldom writes
// (a track not ripped, a partial file beside the track's, a 32 kHz file alone or beside a copy,
// claims left null), a name that reaches out of the folder, and the AccurateRip verdicts a
// response gives against the one the log claims (another pressing's match told, not failed).
#include "ripper/track_verify.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "ripper/disc_ids.h"
#include "tests/support/scratch_folder.h"

namespace {

// Takes the low byte first: 44100 (0xAC44) in four bytes goes out as 44 AC 00 00. `bytes` may be 4
// at most, since shifting a 32-bit value by 32 or more is undefined.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// A WAV file of 16-bit stereo `data` at `rate`, with the 44-byte header sondrift writes.
void WriteWav(const std::string& path, const std::string& data, std::uint32_t rate) {
  std::string out = "RIFF";
  // The RIFF size leaves out the eight bytes of its own tag and length, so a 44-byte header counts
  // as 36: three sectors of audio (7056 bytes) give 7092.
  PutLe(out, static_cast<std::uint32_t>(36 + data.size()), 4);
  out += "WAVEfmt ";
  // Five 32-bit writes cover the whole format chunk, because pairs of 16-bit fields are packed
  // into one value, the earlier field in the low half: 1 | 2 << 16 is PCM and two channels, 4 | 16
  // << 16 is four bytes a frame and 16 bits a sample.
  for (const std::uint32_t v : {16u, 1u | 2u << 16, rate, rate * 4, 4u | 16u << 16}) PutLe(out, v, 4);
  out += "data";
  PutLe(out, static_cast<std::uint32_t>(data.size()), 4);
  // The stream is a temporary, so it is flushed and closed when this statement ends, and the file
  // is whole before a check opens it.
  std::ofstream(path, std::ios::binary) << out << data;
}

// Three CD sectors of 2352 bytes, 7056 in all, to match the "sectors: 3" the entries claim. Two
// fills give data that differs in six bytes of every seven.
std::string Audio(char fill) {
  std::string data(2352 * 3, fill);
  // Every seventh byte becomes the low eight bits of its index (byte 259 becomes 3), so the data
  // is not one repeated value.
  for (std::size_t i = 0; i < data.size(); i += 7) data[i] = static_cast<char>(i);
  return data;
}

// Sums the audio bytes alone, without the WAV header, so one text serves as the CRC of the same
// audio written at 44100 and at 32000.
std::string Hex(const std::string& data) {
  return HexId(platform::UpdateCrc32(0, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}));
}

// An entry of a 44.1 kHz WAV copy of three sectors, as the log writes one.
std::string CopyEntry(const std::string& file, const std::string& crc, const std::string& sums, const std::string& verdict,
                      const std::string& tail = "") {
  // `crc` and `sums` go in as given, so a caller passes either null or a value with its own
  // quotes, while `verdict` is quoted here. The number stays 2 whatever `file` names, and `tail`
  // follows the status line.
  return "  - number: 2\n    file: \"" + file + "\"\n    start: 10\n    sectors: 3\n    copy CRC: " + crc +
         "\n    AccurateRip v1: " + sums + "\n    AccurateRip v2: " + sums + "\n    AccurateRip: \"" + verdict +
         "\"\n    file CRC: null\n    format: WAV\n    sample rate: 44100\n    bits: 16\n    channels: 2\n    decoded CRC: null\n"
         "    FLAC MD5: null\n    status: \"complete\"\n" + tail;
}

// Each case changes one thing about the entry or the file it names, then looks at the verdict and
// the wording of the line. The files are written once and shared by the cases.
TEST(CheckEntry, HoldsAnEntryAgainstTheFileItDescribes) {
  const sondrift_tests::ScratchFolder scratch("sondrift-track-verify");
  // A folder one level down lets "../outside.wav" name a file that really exists in the scratch
  // folder.
  const std::string folder = (scratch.path() / "rip").string();
  // Has to come before the writes, as opening an output stream does not create a missing folder.
  std::filesystem::create_directory(folder);
  const std::string audio = Audio('a'), other = Audio('b');
  // The track's own file holds different audio from the partial file beside it, so the CRC in the
  // found line shows which of the two was read.
  WriteWav(folder + "/TRACK02.wav", other, 44100);
  WriteWav(folder + "/TRACK02.partial.wav", audio, 44100);
  WriteWav(folder + "/TRACK03.wav", audio, 32000);
  // This file's audio matches the CRC its entry claims, so that case can fail only for the name's
  // way out of the folder, not for a missing file or a wrong sum.
  WriteWav((scratch.path() / "outside.wav").string(), audio, 44100);
  const std::string crc = "\"" + Hex(audio) + "\"";
  const std::string partial = "    partial file: \"TRACK02.partial.wav\"\n    file kept: \"TRACK02.wav as it was before this read\"\n";
  // A copy's entry with a 32 kHz WAV's section after its lines, the file CRC that WAV's.
  const auto wav32Beside = [&](const std::string& name, const std::string& bits) {
    // The copy described is the partial file, whose audio equals that of TRACK03.wav; one CRC
    // therefore fits both the copy's claims and the section's.
    std::string entry = CopyEntry("TRACK02.partial.wav", crc, "null", "not checked");
    // 14 is the length of "file CRC: null", so the whole null claim is replaced and the rest of
    // the line stays.
    entry.replace(entry.find("file CRC: null"), 14, "file CRC: " + crc);
    // Replacing zero characters inserts the section just before the status line. replace returns a
    // reference to the local `entry`, but the lambda's deduced return type is a plain string, so
    // the caller receives a copy.
    return entry.replace(entry.find("    status: "), 0, "    32 kHz WAV:\n      file: \"" + name + "\"\n      sample rate: 32000\n"
                                                    "      bits: " + bits + "\n      channels: 2\n      decoded CRC: " + crc + "\n");
  };
  // `found` has to occur somewhere in the line rather than equal it, so a case can give the whole
  // line, or only the part that matters to it.
  const struct {
    const char* what;
    std::string entry;
    bool holds;
    std::string found;
  } cases[] = {
      {"not ripped", "  - number: 2\n    file: \"TRACK02.wav\"\n    start: 10\n    sectors: 3\n    status: \"not ripped\"\n", true,
       "track 02 (TRACK02.wav): holds: not ripped: no file claimed"},
      {"the partial file described", CopyEntry("TRACK02.wav", crc, "null", "not checked", partial), true,
       "holds: the log describes the partial file TRACK02.partial.wav; WAV, 3 sectors; CRC-32 " + Hex(audio) + "; complete"},
      {"the track's own file against the partial's claims", CopyEntry("TRACK02.wav", crc, "null", "not checked"), false,
       "does not hold: CRC-32 " + Hex(other) + ", the log says " + Hex(audio)},
      {"a partial file gone", CopyEntry("TRACK02.wav", crc, "null", "not checked", "    partial file: \"TRACK09.partial.wav\"\n"),
       false, "does not hold: TRACK09.partial.wav: missing"},
      {"claims left null", CopyEntry("TRACK02.partial.wav", "null", "null", "not checked"), true, "holds: WAV, 3 sectors; CRC-32 "},
      {"a name out of the folder", CopyEntry("../outside.wav", crc, "null", "not checked"), false,
       "does not hold: the log names no file of this folder"},
      {"a 32 kHz file", "  - number: 3\n    file: \"TRACK03.wav\"\n    sectors: 3\n    file CRC: " + crc + "\n    status: \"complete\"\n",
       true, "track 03 (TRACK03.wav): holds: 32 kHz WAV, file CRC " + Hex(audio) +
                 "; a 32 kHz file is checked against its logged file CRC only; complete"},
      {"a 32 kHz file edited", "  - number: 3\n    file: \"TRACK03.wav\"\n    sectors: 3\n    file CRC: \"00000000\"\n    status: \"complete\"\n",
       false, "does not hold: file CRC " + Hex(audio) + ", the log says 00000000"},
      {"a copy where a 32 kHz file was", CopyEntry("TRACK03.wav", crc, "null", "not checked"), false,
       "does not hold: sample rate 32000, the log says 44100"},
      {"a 32 kHz WAV beside the copy", wav32Beside("TRACK03.wav", "16"), true,
       "track 02 (TRACK02.partial.wav): holds: WAV, 3 sectors; CRC-32 " + Hex(audio) + "; TRACK03.wav: 32 kHz WAV, file CRC " +
           Hex(audio) + "; a 32 kHz file is checked against its logged file CRC only; complete"},
      {"its bits edited", wav32Beside("TRACK03.wav", "8"), false,
       "track 02 (TRACK03.wav): does not hold: TRACK03.wav: bits 16, the log says 8"},
      {"a 32 kHz WAV out of the folder", wav32Beside("../outside.wav", "16"), false,
       "track 02 (../outside.wav): does not hold: the log names no 32 kHz WAV of this folder"},
  };
  for (const auto& c : cases) {
    // No lookup is given, so the verdicts in these entries are not held against a response, and
    // with no copy CRCs a wrong file cannot be traced to another track.
    const EntryCheck check = CheckEntry(c.entry, EntryContext{folder, false, false, 1, nullptr, {}});
    // An EXPECT lets the remaining cases run after a failure; the case's name and the line found
    // are printed to tell which one it was.
    EXPECT_EQ(check.holds, c.holds) << c.what << ": " << check.line;
    EXPECT_NE(check.line.find(c.found), std::string::npos) << c.what << ": " << check.line;
  }
}

// The response's verdict on the file's own sums against the log's claim.
TEST(CheckEntry, AsksTheResponseAboutTheFilesSums) {
  // The sums are taken from the file itself first, so the entry's own claims are right and only
  // the verdict and the response vary between the cases.
  const sondrift_tests::ScratchFolder scratch("sondrift-track-verify");
  const std::string folder = scratch.path().string();
  const std::string audio = Audio('a');
  WriteWav(folder + "/TRACK02.wav", audio, 44100);
  const platform::Result<FileSums> sums = SumAudioFile(folder + "/TRACK02.wav", false, false);
  // An ASSERT and not an EXPECT, because the sums are dereferenced right below and the test cannot
  // go on without them.
  ASSERT_TRUE(sums.ok()) << sums.error();
  // CopyEntry writes one value on both AccurateRip lines; this v2 sum is right for the second, and
  // the first is overwritten with the v1 sum below.
  const std::string logged = "\"" + HexId(sums->accurateRip.v2) + "\"";
  const std::string entry1 = "\n    AccurateRip v1: \"" + HexId(sums->accurateRip.v1) + "\"";
  const auto entry = [&](const std::string& verdict) {
    std::string e = CopyEntry("TRACK02.wav", "\"" + Hex(audio) + "\"", logged, verdict);
    // Overwrites as many characters as the new line has, which works as long as both sums print at
    // the same width; a shorter or longer one would cut into the next line or leave a remnant.
    return e.replace(e.find("\n    AccurateRip v1: "), entry1.size(), entry1);
  };
  const auto lookup = [](AccurateRipLookup::State state, std::uint32_t checksum) {
    AccurateRipLookup l{state, {}, "file"};
    // One submission with two track entries: the second, at index 1, carries confidence 3 and the
    // checksum, and matches the `place` of 1 in the context below. Other states keep the
    // submissions empty.
    if (state == AccurateRipLookup::State::kHave) l.submissions = {{{}, {{0, 0, 0}, {3, checksum, 0}}}};
    return l;
  };
  // A claim of "not checked" holds whatever the response finds, as the first and fourth cases
  // show, while a claimed match has to be borne out, unless it was at a pressing offset or no
  // response was asked for.
  const struct {
    const char* what;
    AccurateRipLookup lookup;
    const char* claimed;
    bool holds;
    const char* found;
  } cases[] = {
      {"matching", lookup(AccurateRipLookup::State::kHave, sums->accurateRip.v2), "not checked", true,
       "; the response: accurate (v2, confidence 3); complete"},
      {"not matching", lookup(AccurateRipLookup::State::kHave, 1), "accurate (v2, confidence 3)", false,
       "does not hold: the response: not accurate, the log says accurate (v2, confidence 3)"},
      {"not in the database, claimed accurate", lookup(AccurateRipLookup::State::kNotInDatabase, 0), "accurate (v2, confidence 3)",
       false, "does not hold: the response: not in database, the log says accurate (v2, confidence 3)"},
      {"not in the database", lookup(AccurateRipLookup::State::kNotInDatabase, 0), "not checked", true,
       "; the response: not in database; complete"},
      {"another pressing's match", lookup(AccurateRipLookup::State::kHave, 1), "accurate at pressing offset +12 (v2, confidence 3)",
       true, "the response: not accurate as the file lies; the log's accurate at pressing offset +12 (v2, confidence 3) is not checked again"},
      {"no response asked", lookup(AccurateRipLookup::State::kNotAsked, 0), "accurate (v2, confidence 3)", true,
       "; AccurateRip v1 "},
  };
  for (const auto& c : cases) {
    // The context keeps only a pointer to the lookup, which lives in the case table and so
    // outlasts the call.
    const EntryCheck check = CheckEntry(entry(c.claimed), EntryContext{folder, false, false, 1, &c.lookup, {}});
    EXPECT_EQ(check.holds, c.holds) << c.what << ": " << check.line;
    // For the first case this finds "accurate (v2, confidence 3)": the submission's checksum was
    // set to the file's v2 sum, and its confidence to 3.
    EXPECT_NE(check.line.find(c.found), std::string::npos) << c.what << ": " << check.line;
  }
}

}  // namespace
