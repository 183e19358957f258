// sondrift-disc end to end: every audio track into TRACKnn.wav as SONDRIFT rips it alone, a CUE
// sheet that a reader made elsewhere (cuetools' cueprint) reads back, the playlist, the disc's
// CD-TEXT and ISRCs, data tracks skipped, a faulty track failing alone, and files it did not
// write left untouched.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/support/file_bytes.h"
#include "tests/support/program_lookup.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/single_track.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// Replaces the first `from` in the sheet at path by `to`.
void EditSheet(const fs::path& path, const std::string& from, const std::string& to) {
  // Reads the whole sheet, changes it in memory and writes it back, so an edit may be of any
  // length. To insert a line, callers pass an existing line as `from` and repeat it in `to`.
  std::string text = FileBytes(path);
  const std::size_t at = text.find(from);
  // A missing `from` would make replace() throw on npos. ASSERT needs a void function and leaves
  // this one alone: the calling test is marked failed but runs on.
  ASSERT_NE(at, std::string::npos) << from;
  WriteFileBytes(path, text.replace(at, from.size(), to));
}

// The files a sheet's FILE lines name.
std::vector<std::string> FilesOfSheet(const std::string& sheet) {
  // The raw string needs its own delimiter `re`, because the pattern contains `)"`, which would
  // end a plain R"( literal. Group 1 is the name without its quotes.
  static const std::regex file(R"re(FILE "([^"]*)" WAVE)re");
  std::vector<std::string> files;
  // A default-constructed iterator marks the end of the matches. The iterators point into `sheet`,
  // so it must stay alive and unchanged during the loop.
  for (std::sregex_iterator it(sheet.begin(), sheet.end(), file), end; it != end; ++it) files.push_back((*it)[1]);
  return files;
}

// Gives each test two folders: sondrift-disc runs in `rip`, and the reference rips by SONDRIFT go
// to `single`. Keeping them apart lets a listing of `rip` show exactly what sondrift-disc left
// there.
class WholeDiscE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "rip");
    fs::create_directories(dir_ / "single");
  }

  // Sets no output path: the files land in the working directory, `rip`. A relative disc name
  // therefore starts there too, as in "../data.cue" for a sheet one level up.
  ProgramRun RipDisc(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    ProgramOptions options;
    options.args = args;
    options.env = std::move(env);
    options.workingDirectory = (dir_ / "rip").string();
    return RunProgram(SondriftDiscPath(), options);
  }

  // What SONDRIFT alone writes for track n of the image.
  std::string SingleTrack(const std::string& image, int n, std::map<std::string, std::string> env = {}) {
    // Takes the same environment as RipDisc, so a test that changes the drive model can get its
    // reference from a drive that behaves alike.
    return SingleTrackWav(image, n, dir_ / "single", std::move(env));
  }

  // cueprint's reading of a sheet: the disc line, then one line per track.
  std::string CuePrint(const fs::path& sheet) {
    ProgramOptions options;
    // The bars keep empty fields visible: "3|||GBAYE0000351" is track 3 with no title, no
    // performer and an ISRC. The doubled backslash passes a backslash and an n to cueprint, which
    // turns them into a newline itself.
    options.args = {"-d", "%N|%T|%P\\n", "-t", "%n|%t|%p|%i\\n", sheet.string()};
    // An empty path means cueprint is not installed, so tests that call this check FindOnPath
    // first and skip.
    const ProgramRun run = RunProgram(FindOnPath("cueprint"), options);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return run.out;
  }

  const ScratchFolder dir_{"sondrift-whole-disc"};
};

TEST_F(WholeDiscE2E, FiveTracksGiveTheFiveSingleTrackRipsASheetAndAPlaylist) {
  if (FindOnPath("cueprint").empty()) GTEST_SKIP() << "cueprint (cuetools) is not installed";
  const std::string image = (dir_ / "five.cue").string();
  // Each pair is a track's length and its pregap in sectors, 75 to the second. Track 1 has 900
  // sectors, 12 seconds, and its file also takes in the 75 of track 2's pregap: hence INDEX 00 at
  // 00:12:00 below and 13 seconds in the playlist. Track 3 likewise gives 600 + 150 = 750 sectors,
  // 10 seconds.
  test_disc::WriteImage({{{900, 0}, {750, 75}, {600, 0}, {1200, 150}, {450, 0}}, "0761234567890", {}, 3}, image);
  EditSheet(image, "  TRACK 03 AUDIO\n", "  TRACK 03 AUDIO\n    ISRC GBAYE0000351\n");

  const ProgramRun run = RipDisc({image});
  // Stops here on failure, as the checks below read files that a failed run may not have made.
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // Each run's summary, and nothing else.
  std::istringstream lines(run.err);
  // Counts the lines and also gives the track each must name: the first line, at 0, must begin
  // with TRACK01.wav. This fixes the order of the summaries as well.
  int nLines = 0;
  for (std::string line; std::getline(lines, line); ++nLines)
    EXPECT_TRUE(line.starts_with("sondrift: TRACK0" + std::to_string(nLines + 1) + ".wav: ") &&
                line.ends_with("; complete"))
        << line;
  // The loop checks just the lines that are there; this catches missing ones.
  EXPECT_EQ(nLines, 5);
  for (int n = 1; n <= 5; ++n) {
    const std::string name = "TRACK0" + std::to_string(n) + ".wav";
    EXPECT_NE(run.out.find("[" + std::to_string(n) + "/5] track 0" + std::to_string(n)), std::string::npos) << run.out;
    const std::string ripped = FileBytes(dir_ / "rip" / name);
    // 44 bytes is the WAV header alone. Without this check, two rips that both held no audio would
    // pass the comparison as equal.
    EXPECT_GT(ripped.size(), 44u) << name;
    EXPECT_EQ(ripped, SingleTrack(image, n)) << name;
  }
  EXPECT_NE(run.out.find("5 of 5 audio tracks ripped completely"), std::string::npos) << run.out;
  // The full listing is compared, so a leftover temporary file would fail the test too.
  EXPECT_EQ(Listing(dir_ / "rip"), (std::vector<std::string>{"TRACK01.wav", "TRACK02.wav", "TRACK03.wav",
                                                             "TRACK04.wav", "TRACK05.wav", "tracks.cue",
                                                             "tracks.log", "tracks.m3u"}));

  // Track 3 alone shows an ISRC, the one edited into the image's sheet above, so the code has gone
  // through both sheets and stayed with its track.
  EXPECT_EQ(CuePrint(dir_ / "rip" / "tracks.cue"), "5||\n1|||\n2|||\n3|||GBAYE0000351\n4|||\n5|||\n");
  const std::string sheet = FileBytes(dir_ / "rip" / "tracks.cue");
  // The newlines on both sides require CATALOG to be a whole line of its own.
  EXPECT_NE(sheet.find("\nCATALOG 0761234567890\n"), std::string::npos) << sheet;
  // Tracks 2 and 4 have pregaps: they begin (INDEX 00) at the end of the file before them.
  EXPECT_EQ(sheet.substr(sheet.find("FILE ")),
            "FILE \"TRACK01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 00 00:12:00\n"
            "FILE \"TRACK02.wav\" WAVE\n    INDEX 01 00:00:00\n"
            "FILE \"TRACK03.wav\" WAVE\n  TRACK 03 AUDIO\n    ISRC GBAYE0000351\n    INDEX 01 00:00:00\n"
            "  TRACK 04 AUDIO\n    INDEX 00 00:08:00\n"
            "FILE \"TRACK04.wav\" WAVE\n    INDEX 01 00:00:00\n"
            "FILE \"TRACK05.wav\" WAVE\n  TRACK 05 AUDIO\n    INDEX 01 00:00:00\n");
  // Whole seconds of SONDRIFT's track ranges, which run to the next track's pregap's end.
  EXPECT_EQ(FileBytes(dir_ / "rip" / "tracks.m3u"),
            "#EXTM3U\n# sondrift-disc\n"
            "#EXTINF:13,Track 01\nTRACK01.wav\n#EXTINF:10,Track 02\nTRACK02.wav\n"
            "#EXTINF:10,Track 03\nTRACK03.wav\n#EXTINF:16,Track 04\nTRACK04.wav\n"
            "#EXTINF:6,Track 05\nTRACK05.wav\n");

  // A second run over its own outputs replaces them.
  const ProgramRun again = RipDisc({image});
  // The outputs now exist, but the sheet of the first run names these WAV files. That is what lets
  // them be replaced, where a WAV file the sheet does not name stops the run.
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK04.wav"), SingleTrack(image, 4));
}

TEST_F(WholeDiscE2E, TheCdTextOfAPublicImageAppearsInTheSheet) {
  const fs::path image = fs::path(SONDRIFT_TESTDATA) / "libcdio" / "cdda.cue";
  // The image and cueprint are both optional on a test machine, so lacking either skips the test
  // instead of failing it.
  if (!fs::exists(image)) GTEST_SKIP() << "no public test images";
  if (FindOnPath("cueprint").empty()) GTEST_SKIP() << "cueprint (cuetools) is not installed";
  const ProgramRun run = RipDisc({image.string()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("TRACK01.wav  Soft"), std::string::npos) << run.out;
  // The disc and the track have different performers here, which shows that neither is filled in
  // from the other. The playlist entry below must carry the track's.
  EXPECT_EQ(CuePrint(dir_ / "rip" / "tracks.cue"),
            "1|Join us now we have the software|Richard Stallman\n1|Soft|Richard S|\n");
  EXPECT_NE(FileBytes(dir_ / "rip" / "tracks.m3u").find("#EXTINF:4,Richard S - Soft\nTRACK01.wav\n"),
            std::string::npos);
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK01.wav"), SingleTrack(image.string(), 1));
}

// CD-TEXT that a quoted field of a sheet does not hold as it is: a backslash before the closing
// quote (cuetools then reads on past it), quotes, a word alone. cueprint reads every field back.
TEST_F(WholeDiscE2E, CdTextOfAnyCharactersReadsBackFromTheSheet) {
  if (FindOnPath("cueprint").empty()) GTEST_SKIP() << "cueprint (cuetools) is not installed";
  const std::string image = (dir_ / "text.cue").string();
  test_disc::WriteImage({{{150, 0}, {150, 0}, {150, 0}}, "", {}, 7}, image);
  // The first "FILE " comes before any TRACK line, so text put in front of it describes the disc.
  // After C++ escaping, the title ends in a backslash directly before its closing quote.
  EditSheet(image, "FILE ", "TITLE \"Ends in a \\\"\nPERFORMER \"Solo\\\"\nFILE ");
  // Here the backslash stands inside the word and not at its end, and it must come back unchanged.
  EditSheet(image, "  TRACK 01 AUDIO\n", "  TRACK 01 AUDIO\n    TITLE \"it's\"\n    PERFORMER \"a\\b\"\n");
  EditSheet(image, "  TRACK 02 AUDIO\n", "  TRACK 02 AUDIO\n    TITLE \"'quoted' \\\"\n");
  const ProgramRun run = RipDisc({image});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // Read only to show the sheet itself when the comparison fails.
  const std::string sheet = FileBytes(dir_ / "rip" / "tracks.cue");
  // A text of several words that ends in a backslash comes back with a space after it, which keeps
  // the backslash away from the closing quote. The single word "Solo\" comes back exactly, with no
  // space.
  EXPECT_EQ(CuePrint(dir_ / "rip" / "tracks.cue"),
            "3|Ends in a \\ |Solo\\\n1|it's|a\\b|\n2|'quoted' \\ ||\n3|||\n")
      << sheet;
}

TEST_F(WholeDiscE2E, ADataTrackIsSkippedWithANote) {
  const std::string image = (dir_ / "mixed.cue").string();
  test_disc::WriteImage({{{600, 0}, {600, 0}, {600, 0}}, "", {}, 4}, image);
  // Changes the declared type and leaves the image data as it is. MODE1/2352 sectors are as long
  // as audio sectors, so track 3 still starts at the same place in the file.
  EditSheet(image, "TRACK 02 AUDIO", "TRACK 02 MODE1/2352");
  const ProgramRun run = RipDisc({image});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // The leading newline requires the note to begin a line, after some earlier output.
  EXPECT_NE(run.err.find("\nsondrift-disc: track 02 is a data track: skipped\n"), std::string::npos) << run.err;
  EXPECT_EQ(Listing(dir_ / "rip"),
            (std::vector<std::string>{"TRACK01.wav", "TRACK03.wav", "tracks.cue", "tracks.log", "tracks.m3u"}));
  // Track 3 keeps its disc number in the file name; the skipped track leaves a gap and the rest
  // are not renumbered.
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK03.wav"), SingleTrack(image, 3));
  const std::string sheet = FileBytes(dir_ / "rip" / "tracks.cue");
  EXPECT_EQ(sheet.find("TRACK02"), std::string::npos) << sheet;
}

// Needs SONDRIFT's exit status 1 after a device error (until then it exits 0 and this fails).
TEST_F(WholeDiscE2E, AReadFaultFailsItsTrackAloneAndTheStatus) {
  const std::string image = (dir_ / "faulty.cue").string();
  test_disc::WriteImage({{{600, 0}, {600, 0}, {600, 0}}, "", {}, 8}, image);
  // A fault no retry overcomes and no run passes (sector not found, code 8).
  const std::map<std::string, std::string> faulty{{"SONDRIFT_DRIVE_MODEL", "error=900-910:8"}};
  const ProgramRun run = RipDisc({image}, faulty);
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("sondrift-disc: track 02 (TRACK02.wav) was not ripped completely: sondrift exit status 1\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("2 of 3 audio tracks ripped completely"), std::string::npos) << run.out;
  // The tracks on both sides of the fault must match a rip made with the same faulty drive: the
  // failure of track 2 neither ends the run before track 3 nor alters the others.
  for (int n : {1, 3})
    EXPECT_EQ(FileBytes(dir_ / "rip" / ("TRACK0" + std::to_string(n) + ".wav")), SingleTrack(image, n, faulty)) << n;
  EXPECT_TRUE(fs::exists(dir_ / "rip" / "tracks.cue"));
}

TEST_F(WholeDiscE2E, SigtermInMidTrackFinishesThatFileAndTheSheetThenEndsBySigterm) {
  ProgramOptions options;
  options.env = {{"SONDRIFT_DRIVE", "demo"}, {"SONDRIFT_DRIVE_MODEL", "speed=8"}};
  options.workingDirectory = (dir_ / "rip").string();
  // The signal has to arrive while track 1 is being read. The test waits for that track's progress
  // line and then 300 ms more, so that reading is under way.
  options.actWhenOutputHas = "[1/5] track 01";
  options.actionDelayMs = 300;
  options.action = [](RunningProgram& program) { kill(program.pid, SIGTERM); };
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  // The program must die by the signal and not exit with a status, so that whoever started it can
  // tell it was terminated.
  EXPECT_EQ(run.signal, SIGTERM) << run.err;
  EXPECT_NE(run.err.find("sondrift-disc: track 01 (TRACK01.wav) was not ripped completely"), std::string::npos)
      << run.err;
  const WavFile wav = ReadWavFile((dir_ / "rip" / "TRACK01.wav").string());
  EXPECT_TRUE(wav.bValid) << wav.problem;
  EXPECT_GT(wav.dwDataSize, 0u);
  // The data size in the header must account for the whole file after the 44 header bytes. A file
  // cut short without its header brought up to date would fail here.
  EXPECT_EQ(wav.qwFileSize, 44u + wav.dwDataSize);
  EXPECT_EQ(Listing(dir_ / "rip"),
            (std::vector<std::string>{"TRACK01.wav", "tracks.cue", "tracks.log", "tracks.m3u"}));
  const std::string sheet = FileBytes(dir_ / "rip" / "tracks.cue");
  // Tracks never begun have no file, so the sheet must not name them, although the log below still
  // lists them.
  EXPECT_EQ(FilesOfSheet(sheet), std::vector<std::string>{"TRACK01.wav"});
  // The log tells of the stopped track and of the ones never begun.
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_NE(log.find("    status: \"stopped in read 1: "), std::string::npos) << log;
  EXPECT_NE(log.find("  - number: 2\n    file: \"TRACK02.wav\"\n    start: "), std::string::npos) << log;
  EXPECT_NE(log.find("\nverdict: \"not proven: track 01: stopped in read 1: "), std::string::npos) << log;
}

TEST_F(WholeDiscE2E, FilesItDidNotWriteStopItBeforeAnythingIsWritten) {
  const std::string image = (dir_ / "two.cue").string();
  test_disc::WriteImage({{{300, 0}, {300, 0}}, "", {}, 9}, image);
  // `make` puts the obstacle into an empty `rip`; `errorStart` is how the message must begin,
  // which leaves its ending free.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* errorStart;
  };
  const Case cases[] = {
      {"another program's WAV file", [](const fs::path& d) { WriteFileBytes(d / "TRACK02.wav", "mine"); },
       "sondrift-disc: TRACK02.wav: exists and is not named in a tracks.cue"},
      {"a sheet of someone else", [](const fs::path& d) { WriteFileBytes(d / "tracks.cue", "FILE \"TRACK01.wav\" WAVE\n"); },
       "sondrift-disc: tracks.cue: exists and is not a sheet sondrift-disc wrote"},
      {"a playlist of someone else", [](const fs::path& d) { WriteFileBytes(d / "tracks.m3u", "#EXTM3U\nsong.wav\n"); },
       "sondrift-disc: tracks.m3u: exists and is not a playlist sondrift-disc wrote"},
      {"a log of someone else", [](const fs::path& d) { WriteFileBytes(d / "tracks.log", "my notes\n"); },
       "sondrift-disc: tracks.log: exists and is not a rip log sondrift-disc wrote"},
      {"a link where a WAV file goes",
       [](const fs::path& d) {
         // The link target has contents of its own, so writing through the link would show up as a
         // change in the comparison below.
         WriteFileBytes(d / "target", "kept");
         fs::create_symlink("target", d / "TRACK01.wav");
       },
       "sondrift-disc: TRACK01.wav: exists and is not a regular file"},
      {"a folder where the sheet goes", [](const fs::path& d) { fs::create_directory(d / "tracks.cue"); },
       "sondrift-disc: tracks.cue: exists and is not a sheet sondrift-disc wrote"},
      {"its own sheet naming another file",
       [](const fs::path& d) {
         // The REM line marks the sheet as sondrift-disc's own, but it names TRACK01.wav alone.
         // TRACK02.wav, which the two-track disc would also need, therefore still counts as
         // someone else's.
         WriteFileBytes(d / "tracks.cue", "REM COMMENT \"sondrift-disc\"\nFILE \"TRACK01.wav\" WAVE\n");
         WriteFileBytes(d / "TRACK02.wav", "mine");
       },
       "sondrift-disc: TRACK02.wav: exists and is not named"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty folder, or an obstacle from the case before could cause the
    // error.
    fs::remove_all(dir_ / "rip");
    fs::create_directory(dir_ / "rip");
    c.make(dir_ / "rip");
    // Names mapped to contents, so that added, removed and altered files all show. A folder has no
    // contents to read and gets an empty string; a link to a regular file is read through to its
    // target.
    std::map<std::string, std::string> before;
    for (const std::string& name : Listing(dir_ / "rip"))
      before[name] = fs::is_regular_file(dir_ / "rip" / name) ? FileBytes(dir_ / "rip" / name) : "";
    const ProgramRun run = RipDisc({image});
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(run.err.rfind(c.errorStart, 0), 0u) << c.name << ": " << run.err;
    // One newline means one message: the run stops at the first obstacle and prints no track
    // summaries.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    std::map<std::string, std::string> after;
    for (const std::string& name : Listing(dir_ / "rip"))
      after[name] = fs::is_regular_file(dir_ / "rip" / name) ? FileBytes(dir_ / "rip" / name) : "";
    EXPECT_EQ(after, before) << c.name;
  }
}

TEST_F(WholeDiscE2E, ArgumentsAndDiscsItCannotRip) {
  // The sheet lies beside `rip`, not in it, so the cases reach it as "../data.cue" and `rip` can
  // be checked for being empty.
  test_disc::WriteImage({{{300, 0}}, "", {}, 1}, (dir_ / "data.cue").string());
  EditSheet(dir_ / "data.cue", "TRACK 01 AUDIO", "TRACK 01 MODE1/2352");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    const char* errorStart;
  };
  // Status 2 is for arguments, settings or disc names that cannot be used, status 1 for a valid
  // choice that offers nothing to rip. A message about a setting names the variable first:
  // "SONDRIFT_DRIVE: missing.cue: cannot open it", against "missing.cue: cannot open it" for an
  // argument.
  const Case cases[] = {
      {{"-v"}, {}, 2, "sondrift-disc: unknown option: -v"},
      {{"a.cue", "b.cue"}, {}, 2, "sondrift-disc: more than one disc given: b.cue"},
      {{"missing.cue"}, {}, 2, "sondrift-disc: missing.cue: cannot open it"},
      {{}, {{"SONDRIFT_DRIVE", "missing.cue"}}, 2, "sondrift-disc: SONDRIFT_DRIVE: missing.cue: cannot open it"},
      {{"/dev/null"}, {}, 2, "sondrift-disc: /dev/null: it is a character device, not a CD-ROM drive"},
      {{"none"}, {}, 1, "sondrift-disc: none: there is no CD-ROM drive to rip"},
      {{}, {{"SONDRIFT_DRIVE", "none"}}, 1, "sondrift-disc: SONDRIFT_DRIVE=none"},
      {{}, {{"SONDRIFT_DOS_MEMORY", "lots"}}, 2, "sondrift-disc: SONDRIFT_DOS_MEMORY: not a number"},
      {{"../data.cue"}, {}, 1, "sondrift-disc: the disc has no audio tracks"},
      {{"--retries", "2", "../data.cue"}, {}, 2, "sondrift-disc: --retries takes effect only with --test: --retries"},
      {{"--retries=0", "../data.cue"}, {}, 2, "sondrift-disc: --retries takes effect only with --test: --retries=0"},
      {{"--find-offset", "../data.cue"}, {}, 2,
       "sondrift-disc: --find-offset needs --accuraterip FILE or --fetch-accuraterip: --find-offset"},
      {{"--find-offset", "--info", "--fetch-accuraterip"}, {}, 2, "sondrift-disc: --find-offset takes a disc alone: --info"},
      {{"--find-offset", "--fetch-accuraterip", "1,2"}, {}, 2, "sondrift-disc: --find-offset takes a disc alone: 1,2"},
      {{"--drive-offsets"}, {}, 2, "sondrift-disc: --drive-offsets takes a file: --drive-offsets"},
      {{"--analyze", "--info", "../data.cue"}, {}, 2, "sondrift-disc: --analyze takes a disc alone: --info"},
      {{"--analyze", "--find-offset", "--fetch-accuraterip"}, {}, 2, "sondrift-disc: --analyze takes a disc alone: --find-offset"},
      {{"--analyze", "1,2"}, {}, 2, "sondrift-disc: --analyze takes a disc alone: 1,2"},
      {{"--analyze", "../data.cue"}, {}, 1, "sondrift-disc: the disc has no audio tracks"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RipDisc(c.args, c.env);
    // A case without arguments must set a variable, since its first name then serves as the label;
    // begin() of an empty map could not be read.
    const std::string label = c.args.empty() ? c.env.begin()->first : c.args[0];
    EXPECT_EQ(run.exitStatus, c.status) << label;
    EXPECT_EQ(run.err.rfind(c.errorStart, 0), 0u) << label << ": " << run.err;
    // The folder is not emptied between cases, so a file left by one case also fails those after
    // it.
    EXPECT_TRUE(Listing(dir_ / "rip").empty()) << label;
  }
  const ProgramRun version = RipDisc({"--version"});
  EXPECT_EQ(version.out, "sondrift-disc 1.3 Beta\n");
}

// auto takes the first CD-ROM drive; with none there is nothing to rip (SONDRIFT would take the
// demo disc, which a rip takes only by name).
TEST_F(WholeDiscE2E, AutoWithoutADriveRipsNothing) {
  // With a real drive present, auto could find it and start a rip, so the test runs only where
  // none of these devices exists.
  for (const char* device : {"/dev/sr0", "/dev/cdrom", "/dev/sg0"})
    if (fs::exists(device)) GTEST_SKIP() << device << ": this machine may have a CD-ROM drive";
  // The first pair gives auto as the setting. The second gives it as the argument while the
  // setting says demo: the argument must win, or the demo disc would be ripped.
  for (const auto& [args, env] : {std::pair<std::vector<std::string>, std::map<std::string, std::string>>{
                                      {}, {{"SONDRIFT_DRIVE", "auto"}}},
                                  {{"auto"}, {{"SONDRIFT_DRIVE", "demo"}}}}) {
    const ProgramRun run = RipDisc(args, env);
    const std::string label = args.empty() ? "setting" : "argument";
    EXPECT_EQ(run.exitStatus, 1) << label << ": " << run.err;
    // Compares the whole output, not just its start, so nothing else may be printed. The message
    // repeats the choice as it was made, with the variable's name when it came from the setting.
    EXPECT_EQ(run.err, std::string("sondrift-disc: ") + (args.empty() ? "SONDRIFT_DRIVE=auto" : "auto") +
                           ": no CD-ROM drive found; nothing was ripped (SONDRIFT_DRIVE=demo rips the built-in demo "
                           "disc)\n") << label;
    EXPECT_TRUE(Listing(dir_ / "rip").empty()) << label;
  }
}

TEST_F(WholeDiscE2E, TheDemoDiscIsRippedWhenItIsTheChoice) {
  // No argument is given, so the setting alone picks the disc.
  const ProgramRun run = RipDisc({}, {{"SONDRIFT_DRIVE", "demo"}});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(FileBytes(dir_ / "rip" / "tracks.cue").find("\nCATALOG 4006381333931\n"), std::string::npos);
  // The reference rip gets "demo" in place of an image path, so both programs read the same
  // built-in disc; its last track stands for the rest.
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK05.wav"), SingleTrack("demo", 5));
}

}  // namespace
}  // namespace sondrift_tests
