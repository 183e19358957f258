/*
 * Turns a TOC's text into a TocSheet with a hand-written descent over its words. ReadTocSheet
 * splits the text and gives the words to a SheetReader, which takes header statements up to the
 * first TRACK and then one track after another until the words run out. The reading methods share
 * the position at_: each begins at the current word and, on success, leaves at_ just past what it
 * took, so they must be called in the order of the text. The first failure is handed up unchanged
 * and ends the reading. Lengths that depend on a data file stay open as -1, since no file is
 * looked at here.
 */
#include "platform/disc/checks/toc_sheet.h"

#include "platform/status.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/disc/checks/toc_words.h"

namespace disc {
namespace {

constexpr int kMaxTracks = 99;
constexpr std::int64_t kSamplesPerFrame = 588;
constexpr std::uint32_t kSubChannelBytes = 96;

// Serves as the list of known modes as well as their sizes: a name added here is at once accepted
// after TRACK and skipped after SILENCE or ZERO.
const std::map<std::string, std::uint32_t> kBlockBytes = {
    {"AUDIO", 2352},       {"MODE1", 2048},       {"MODE1_RAW", 2352},
    {"MODE2", 2336},       {"MODE2_FORM1", 2048}, {"MODE2_FORM2", 2324},    {"MODE2_FORM_MIX", 2336},
    {"MODE2_RAW", 2352}};

// The cast matters because the ctype functions are undefined for negative values, which a plain
// char above 0x7f may have. Lower-case letters do not pass.
bool Alnum(char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)); }
bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// CCOOOYYSSSSS: country and owner letters or digits, year and serial digits.
bool IsIsrc(const std::string& s) {
  if (s.size() != 12) return false;
  // "USABC0000001" passes: five letters, then seven digits. "US-AB-C00001" is also 12 characters
  // long but stops at k = 2, on the hyphen.
  for (std::size_t k = 0; k < 12; ++k)
    if (k < 5 ? !Alnum(s[k]) : !Digit(s[k])) return false;
  return true;
}

class SheetReader {
 public:
  // The words are owned by the reader and not changed after this, so references that Peek gives
  // stay valid while at_ moves on.
  explicit SheetReader(std::vector<TocWord> words) : words_(std::move(words)) {}

  // Good for one call: it consumes the words and moves the sheet out. Both loops stop only at
  // TRACK or at the end, so Track() is entered with TRACK as the current word.
  platform::Result<TocSheet> Read() {
    while (!AtEnd() && !Is("TRACK"))
      if (platform::Status read = HeaderStatement(); !read.ok()) return read.failure();
    while (!AtEnd()) {
      if (platform::Status read = Track(); !read.ok()) return read.failure();
    }
    if (sheet_.tracks.empty()) return platform::Failure{"not a TOC: it holds no TRACK"};
    return std::move(sheet_);
  }

 private:
  bool AtEnd() const { return at_ >= words_.size(); }
  // Valid only when AtEnd() is false; the tests below check that first.
  const TocWord& Peek() const { return words_[at_]; }
  bool Is(const char* keyword) const {
    return !AtEnd() && Peek().kind == TocWord::Kind::kKeyword && Peek().text == keyword;
  }
  bool IsMark(const char* mark) const { return !AtEnd() && Peek().kind == TocWord::Kind::kMark && Peek().text == mark; }
  int Line() const { return AtEnd() ? (words_.empty() ? 1 : words_.back().line) : Peek().line; }
  // Reports the line of the current word. Once a statement's words have been taken that may be a
  // later line, which is why CATALOG and ISRC save theirs beforehand.
  platform::Failure Wrong(const std::string& why) const {
    return platform::Failure{"line " + std::to_string(Line()) + ": " + why};
  }
  platform::Failure Unexpected(const std::string& wanted) const {
    return Wrong(AtEnd() ? "the TOC ends where " + wanted + " should follow"
                         : "\"" + Peek().text + "\" where " + wanted + " should stand");
  }

  platform::Result<std::string> String() {
    if (AtEnd() || Peek().kind != TocWord::Kind::kString) return Unexpected("a quoted string");
    return words_[at_++].text;
  }
  // A number, or a time in frames of `frameUnits` units.
  platform::Result<std::int64_t> Position(std::int64_t frameUnits) {
    if (AtEnd() || (Peek().kind != TocWord::Kind::kNumber && Peek().kind != TocWord::Kind::kTime))
      return Unexpected("a position (a number or MM:SS:FF)");
    const TocWord& word = words_[at_++];
    return word.kind == TocWord::Kind::kTime ? word.value * frameUnits : word.value;
  }
  bool AtPosition() const {
    return !AtEnd() && (Peek().kind == TocWord::Kind::kNumber || Peek().kind == TocWord::Kind::kTime);
  }
  platform::Result<std::int64_t> Time() {
    if (AtEnd() || Peek().kind != TocWord::Kind::kTime) return Unexpected("a time MM:SS:FF");
    return words_[at_++].value;
  }

  platform::Status HeaderStatement() {
    // The disc type is accepted but not kept: the modes of the tracks decide how their data is
    // read.
    if (Is("CD_DA") || Is("CD_ROM") || Is("CD_ROM_XA") || Is("CD_I")) return ++at_, platform::Status::Ok();
    if (Is("CATALOG")) {
      // Saved before String() moves at_ past the number, so that the message names the CATALOG
      // line and not that of the word after it.
      const int line = Line();
      ++at_;
      platform::Result<std::string> catalog = String();
      if (!catalog.ok()) return catalog.failure();
      if (catalog->size() != 13 || !std::all_of(catalog->begin(), catalog->end(), Digit))
        return platform::Failure{"line " + std::to_string(line) + ": the catalog number \"" + *catalog +
                                 "\" is not 13 digits"};
      sheet_.catalog = *catalog;
      return platform::Status::Ok();
    }
    if (Is("CD_TEXT")) return CdText(sheet_.title, sheet_.performer);
    if (Is("FIRST_TRACK_NO")) {
      ++at_;
      // A unit of 1 leaves the number unscaled.
      platform::Result<std::int64_t> first = Position(1);
      if (!first.ok()) return first.failure();
      if (*first < 1 || *first > kMaxTracks) return Wrong("the first track number is not one of 1 to 99");
      sheet_.firstTrack = static_cast<int>(*first);
      return platform::Status::Ok();
    }
    return Unexpected("a header statement (CATALOG, CD_DA, CD_ROM, CD_ROM_XA, CD_TEXT, FIRST_TRACK_NO) or TRACK");
  }

  // CD_TEXT { [LANGUAGE_MAP { n : code ... }] LANGUAGE n { ITEM value ... } ... }: the title and
  // performer of language block 0.
  platform::Status CdText(std::string& title, std::string& performer) {
    ++at_;
    if (!IsMark("{")) return Unexpected("{");
    // Needs no test for the end of the words: there neither keyword matches, so the last branch
    // fails and the loop cannot run on.
    for (++at_; !IsMark("}");) {
      if (Is("LANGUAGE_MAP")) {
        ++at_;
        if (!IsMark("{")) return Unexpected("{");
        // The map's contents are skipped unchecked; only its closing brace is required.
        for (++at_; !AtEnd() && !IsMark("}"); ++at_) {
        }
        if (AtEnd()) return Unexpected("}");
        ++at_;
      } else if (Is("LANGUAGE")) {
        ++at_;
        platform::Result<std::int64_t> language = Position(1);
        if (!language.ok()) return language.failure();
        // The blocks of other languages are read as strictly as block 0, with their values
        // dropped, so a mistake in one still fails the TOC.
        if (platform::Status block = LanguageBlock(*language == 0, title, performer); !block.ok()) return block;
      } else {
        return Unexpected("LANGUAGE_MAP, LANGUAGE or }");
      }
    }
    ++at_;
    return platform::Status::Ok();
  }

  platform::Status LanguageBlock(bool kept, std::string& title, std::string& performer) {
    if (!IsMark("{")) return Unexpected("{");
    for (++at_; !IsMark("}");) {
      if (AtEnd() || Peek().kind != TocWord::Kind::kKeyword) return Unexpected("a CD-TEXT item");
      const std::string item = words_[at_++].text;
      bool valued = false;
      // An item may have brace groups, a string, or groups followed by a string, as in GENRE { 0,
      // 1 } "Pop". The bytes are checked to be numbers and commas and then dropped; an empty group
      // counts as a value too.
      while (IsMark("{")) {  // binary data
        for (++at_; !AtEnd() && !IsMark("}"); ++at_)
          if (Peek().kind != TocWord::Kind::kNumber && !IsMark(",")) return Unexpected("a byte of binary data");
        if (AtEnd()) return Unexpected("}");
        ++at_, valued = true;
      }
      if (!AtEnd() && Peek().kind == TocWord::Kind::kString) {
        const std::string value = words_[at_++].text;
        valued = true;
        if (kept && item == "TITLE") title = value;
        if (kept && item == "PERFORMER") performer = value;
      }
      if (!valued) return Unexpected("the value of " + item);
    }
    ++at_;
    return platform::Status::Ok();
  }

  platform::Status Track() {
    if (!Is("TRACK")) return Unexpected("TRACK");
    // The number this track would get is the count of tracks so far plus the first number. With
    // FIRST_TRACK_NO 99 the first track gives 0 + 99 and passes, the second 1 + 99 = 100 and is
    // refused.
    if (static_cast<int>(sheet_.tracks.size()) + sheet_.firstTrack > kMaxTracks)
      return Wrong("a track beyond the 99 a disc can hold");
    TocSheetTrack track;
    track.line = Line();
    ++at_;
    if (AtEnd() || Peek().kind != TocWord::Kind::kKeyword || !kBlockBytes.count(Peek().text))
      return Unexpected("a track mode (AUDIO, MODE1, MODE1_RAW, MODE2, MODE2_FORM1, MODE2_FORM2, MODE2_FORM_MIX, MODE2_RAW)");
    track.mode = words_[at_++].text;
    track.audio = track.mode == "AUDIO";
    // Data tracks begin with the data bit set; the flag statements change only their own bits and
    // leave it standing.
    track.control = track.audio ? 0 : 4;
    track.blockBytes = kBlockBytes.at(track.mode);
    // MODE1 RW becomes 2048 + 96 = 2144 bytes a block. This has to come before any statement is
    // read, since their times are scaled by blockBytes.
    if (Is("RW") || Is("RW_RAW")) ++at_, track.subChannel = true, track.blockBytes += kSubChannelBytes;
    while (!AtEnd() && !Is("TRACK")) {
      // The kinds are marked before the statement is read, so a forbidden mixture is reported on
      // the line of the statement that causes it. DATAFILE alone in an audio track passes; FILE
      // alone in a data track passes here too and is refused by FilePiece.
      if (Is("FILE") || Is("AUDIOFILE") || Is("SILENCE") || (Is("PREGAP") && track.audio)) track.audioPieces = true;
      if (Is("DATAFILE") || Is("ZERO") || (Is("PREGAP") && !track.audio)) track.dataPieces = true;
      if (track.audioPieces && track.dataPieces)
        return Wrong("FILE, AUDIOFILE and SILENCE (and PREGAP in an audio track) are not mixed with DATAFILE and "
                     "ZERO in one track");
      if (platform::Status read = TrackStatement(track); !read.ok()) return read;
    }
    sheet_.tracks.push_back(std::move(track));
    return platform::Status::Ok();
  }

  platform::Status Flag(TocSheetTrack& track) {
    const bool no = Is("NO");
    if (no) ++at_;
    std::uint8_t bit = 0;
    if (Is("COPY")) bit = 2;
    else if (Is("PRE_EMPHASIS")) bit = 1;
    else return Unexpected("COPY or PRE_EMPHASIS");
    ++at_;
    // Other bits are kept, and a later statement overrides an earlier one: from 8, COPY gives 10,
    // NO COPY gives 8 again and PRE_EMPHASIS gives 9.
    track.control = static_cast<std::uint8_t>(no ? track.control & ~bit : track.control | bit);
    return platform::Status::Ok();
  }

  platform::Status TrackStatement(TocSheetTrack& track) {
    // Units in one frame: samples for audio, whatever its sub-channel mode, and bytes of a whole
    // block for data.
    const std::int64_t frame = track.audio ? kSamplesPerFrame : track.blockBytes;
    if (Is("NO") || Is("COPY") || Is("PRE_EMPHASIS")) return Flag(track);
    if (Is("TWO_CHANNEL_AUDIO")) return ++at_, track.control &= static_cast<std::uint8_t>(~8), platform::Status::Ok();
    if (Is("FOUR_CHANNEL_AUDIO")) return ++at_, track.control |= 8, platform::Status::Ok();
    if (Is("ISRC")) {
      const int line = Line();
      ++at_;
      platform::Result<std::string> isrc = String();
      if (!isrc.ok()) return isrc.failure();
      if (!IsIsrc(*isrc))
        return platform::Failure{"line " + std::to_string(line) + ": the ISRC \"" + *isrc +
                                 "\" is not of the form CCOOOYYSSSSS"};
      track.isrc = *isrc;
      return platform::Status::Ok();
    }
    if (Is("CD_TEXT")) return CdText(track.title, track.performer);
    if (Is("FILE") || Is("AUDIOFILE") || Is("DATAFILE")) return FilePiece(track, frame);
    if (Is("FIFO")) return Wrong("FIFO: a disc image cannot be read from a FIFO");
    if (Is("SILENCE") || Is("ZERO") || Is("PREGAP") || Is("START") || Is("END") || Is("INDEX"))
      return PositionStatement(track, frame);
    return Unexpected("a track statement");
  }

  // SILENCE, ZERO, PREGAP, START, END and INDEX.
  platform::Status PositionStatement(TocSheetTrack& track, std::int64_t frame) {
    if (Is("SILENCE") || Is("ZERO")) {
      TocPiece piece;
      piece.line = Line();
      ++at_;
      while (!AtEnd() && Peek().kind == TocWord::Kind::kKeyword && (kBlockBytes.count(Peek().text) || Is("RW") || Is("RW_RAW")))
        ++at_;  // ZERO's own mode: the track's units count
      platform::Result<std::int64_t> length = Position(frame);
      if (!length.ok()) return length.failure();
      piece.length = *length;
      track.pieces.push_back(piece);
      return platform::Status::Ok();
    }
    if (Is("PREGAP")) {
      // PREGAP adds its zeros as a piece where it stands, so it must come first to lie at the
      // track's beginning.
      if (!track.pieces.empty()) return Wrong("PREGAP after the track's data (START marks a pregap there)");
      if (track.pregap > 0 || track.pregapAfterPieces >= 0) return Wrong("the track's pregap is already given");
      ++at_;
      platform::Result<std::int64_t> length = Time();
      if (!length.ok()) return length.failure();
      track.pieces.push_back(TocPiece{true, "", false, 0, 0, *length * frame, Line()});
      // The same length is kept as the pregap, so index 1 falls right after these zeros.
      track.pregap = *length * frame;
      return platform::Status::Ok();
    }
    if (Is("START")) {
      if (track.pregap > 0 || track.pregapAfterPieces >= 0) return Wrong("the track's pregap is already given");
      ++at_;
      // START adds no data; it marks a place within the pieces. Without a time only the count of
      // pieces so far can be noted, as one of them may still have the open length -1. A START
      // before any piece gives 0, which differs from the unset -1.
      if (!AtEnd() && Peek().kind == TocWord::Kind::kTime) track.pregap = words_[at_++].value * frame;
      else track.pregapAfterPieces = static_cast<int>(track.pieces.size());
      return platform::Status::Ok();
    }
    if (Is("END")) {  // where the post-gap begins: nothing on the disc moves
      ++at_;
      // Only a time belongs to END. A plain number here is left and then refused as no track
      // statement.
      if (!AtEnd() && Peek().kind == TocWord::Kind::kTime) ++at_;
      return platform::Status::Ok();
    }
    if (Is("INDEX")) {
      ++at_;
      platform::Result<std::int64_t> index = Time();
      if (!index.ok()) return index.failure();
      // Kept in frames, unlike pregap, which is in the track's units.
      track.indexes.push_back(*index);
      return platform::Status::Ok();
    }
    return Unexpected("a track statement");
  }

  // FILE|AUDIOFILE "name" [SWAP] [#bytes] start [length]; DATAFILE "name" [SWAP] [#bytes] [length].
  platform::Status FilePiece(TocSheetTrack& track, std::int64_t frame) {
    const bool data = Is("DATAFILE");
    if (!data && !track.audio) return Wrong("FILE and AUDIOFILE are for audio tracks only");
    TocPiece piece;
    piece.zeros = false;
    piece.line = Line();
    ++at_;
    platform::Result<std::string> name = String();
    if (!name.ok()) return name.failure();
    // A disc image needs a file that can be named and read again, so the names that mean standard
    // input are refused.
    if (name->empty() || *name == "-") return Wrong("a data file read from standard input is not a disc image's");
    piece.file = *name;
    if (Is("SWAP")) ++at_, piece.swap = true;
    if (IsMark("#")) {
      ++at_;
      if (AtEnd() || Peek().kind != TocWord::Kind::kNumber) return Unexpected("a byte offset after #");
      piece.skipBytes = words_[at_++].value;
    }
    // DATAFILE has no start: a position after its name is its length, whereas the first one after
    // FILE is its start.
    if (!data) {
      platform::Result<std::int64_t> start = Position(frame);
      if (!start.ok()) return start.failure();
      piece.start = *start;
    }
    // The length is optional: any word that is not a position is left for the next statement.
    if (AtPosition()) {
      platform::Result<std::int64_t> length = Position(frame);
      if (!length.ok()) return length.failure();
      // A length of 0 is treated like none given: the piece keeps -1 and runs to the end of the
      // file's data.
      if (*length > 0) piece.length = *length;
    }
    track.pieces.push_back(std::move(piece));
    return platform::Status::Ok();
  }

  std::vector<TocWord> words_;
  std::size_t at_ = 0;
  TocSheet sheet_;
};

}  // namespace

platform::Result<TocSheet> ReadTocSheet(const std::string& text) {
  platform::Result<std::vector<TocWord>> words = SplitTocWords(text);
  if (!words.ok()) return words.failure();
  // The reader is a temporary, which suits its single use.
  return SheetReader(std::move(words).value()).Read();
}

}  // namespace disc
