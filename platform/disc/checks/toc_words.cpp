/*
 * Cuts a TOC's text into words in one pass from left to right, each stamped with the line it
 * begins on. Split skips blanks and comments, then picks a method by the next character; that
 * method moves at_ past its word and appends it to words_, or returns a failure that ends the
 * pass. Whether the words make sense together is left to whoever reads them.
 */
#include "platform/disc/checks/toc_words.h"

#include "platform/status.h"

#include <cctype>

namespace disc {
namespace {

// Far beyond any position on a disc (cdrdao's numbers are 32-bit), small enough that a number of
// frames times a block's bytes stays far inside 64 bits.
constexpr std::size_t kMostDigits = 15;
// Minutes of a time: far beyond a disc, small enough that its frames times a block's bytes do too.
constexpr std::int64_t kMostMinutes = 999999;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

std::string Where(int line) { return "line " + std::to_string(line) + ": "; }

class Splitter {
 public:
  explicit Splitter(const std::string& text) : text_(text) {}

  platform::Result<std::vector<TocWord>> Split() {
    // Skipping comes before the test for the end, so blanks or a comment at the end of the text do
    // not count as a word.
    while (SkipBlanksAndComments(), at_ < text_.size()) {
      const char c = text_[at_];
      platform::Status taken = platform::Status::Ok();
      // The order of these tests matters: IsWordChar accepts digits too, so numbers must be tried
      // before keywords.
      if (c == '"') taken = String();
      else if (IsDigit(c)) taken = NumberOrTime();
      else if (c == '{' || c == '}' || c == ',' || c == ':' || c == '#') words_.push_back(Mark(std::string(1, c))), ++at_;
      else if (IsWordChar(c)) Keyword();
      else taken = platform::Failure{Where(line_) + "\"" + std::string(1, c) + "\" belongs to no word of a TOC"};
      if (!taken.ok()) return taken.failure();
    }
    return std::move(words_);
  }

 private:
  // A comment is skipped up to its newline but not over it, so the next round counts the line. A
  // single slash is left for Split to refuse.
  void SkipBlanksAndComments() {
    while (at_ < text_.size()) {
      if (text_[at_] == '\n') ++line_, ++at_;
      else if (std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
      else if (text_.compare(at_, 2, "//") == 0) while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      else return;
    }
  }

  TocWord Mark(std::string text) const { return {TocWord::Kind::kMark, std::move(text), 0, line_}; }

  platform::Status String() {
    TocWord word{TocWord::Kind::kString, "", 0, line_};
    // Starts past the opening quote. Quotes reached through a backslash are taken inside the loop
    // and so do not end the string.
    for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
      if (text_[at_] == '\n') return platform::Failure{Where(word.line) + "a string runs past the end of its line"};
      if (text_[at_] != '\\' || at_ + 1 >= text_.size()) {
        word.text += text_[at_];
      } else if (at_ + 3 < text_.size() && IsOctal(1) && IsOctal(2) && IsOctal(3)) {
        // "\351" gives 3 << 6 | 5 << 3 | 1 = 233. Three digits can reach 511, so the mask keeps
        // the low byte: "\777" becomes 255.
        word.text += static_cast<char>(((text_[at_ + 1] - '0') << 6 | (text_[at_ + 2] - '0') << 3 | (text_[at_ + 3] - '0')) & 0xff);
        at_ += 3;
      } else {
        word.text += text_[++at_];  // \" and \\, and any other escaped character as itself
      }
    }
    if (at_ >= text_.size()) return platform::Failure{Where(word.line) + "a string is not closed"};
    ++at_;
    words_.push_back(std::move(word));
    return platform::Status::Ok();
  }
  bool IsOctal(std::size_t k) const { return text_[at_ + k] >= '0' && text_[at_ + k] <= '7'; }

  // Digits at at_; false when there are more than a number holds.
  bool Digits(std::int64_t& value) {
    const std::size_t begin = at_;
    value = 0;
    // Digits past the limit are passed over but not added, so the value cannot overflow. Fifteen
    // digits are accepted and sixteen refused.
    for (; at_ < text_.size() && IsDigit(text_[at_]); ++at_)
      if (at_ - begin < kMostDigits) value = value * 10 + (text_[at_] - '0');
    return at_ - begin <= kMostDigits;
  }

  platform::Status NumberOrTime() {
    TocWord word{TocWord::Kind::kNumber, "", 0, line_};
    const std::size_t begin = at_;
    std::int64_t parts[3] = {0, 0, 0};
    std::size_t ends[3] = {0, 0, 0};
    int count = 0;
    // Takes up to three numbers joined by colons, going on only where a digit follows the colon
    // directly; "0 : EN" therefore ends after its first number.
    do {
      if (count > 0) ++at_;  // the colon
      if (!Digits(parts[count])) return platform::Failure{Where(line_) + "a number too long for a TOC"};
      ends[count++] = at_;
    } while (count < 3 && at_ + 1 < text_.size() && text_[at_] == ':' && IsDigit(text_[at_ + 1]));
    // Going back to the first number's end leaves the colon and the second number for Split's next
    // rounds.
    if (count == 2) at_ = ends[0], count = 1;  // "0:9" in a language map: a number, a colon, a number
    word.text = text_.substr(begin, at_ - begin);
    if (count == 1) {
      word.value = parts[0];
    } else if (count == 3) {
      // Minutes of 15 digits get through Digits, so they need this bound of their own before the
      // multiplication below.
      if (parts[0] > kMostMinutes) return platform::Failure{Where(line_) + "\"" + word.text + "\": a time too long for a TOC"};
      if (parts[1] >= 60) return platform::Failure{Where(line_) + "\"" + word.text + "\": seconds of 60 or more"};
      if (parts[2] >= 75) return platform::Failure{Where(line_) + "\"" + word.text + "\": frames of 75 or more"};
      word.kind = TocWord::Kind::kTime;
      // 0:13:25 becomes (0 * 60 + 13) * 75 + 25 = 1000 frames.
      word.value = (parts[0] * 60 + parts[1]) * 75 + parts[2];
    }
    // A number must end at something other than a letter or underscore: "12AB" is refused, not
    // split into 12 and AB.
    if (at_ < text_.size() && IsWordChar(text_[at_]))
      return platform::Failure{Where(line_) + "\"" + word.text + text_[at_] + "...\" is neither a number nor a time"};
    words_.push_back(std::move(word));
    return platform::Status::Ok();
  }

  void Keyword() {
    const std::size_t begin = at_;
    while (at_ < text_.size() && IsWordChar(text_[at_])) ++at_;
    words_.push_back({TocWord::Kind::kKeyword, text_.substr(begin, at_ - begin), 0, line_});
  }

  // Only a reference, so the text must outlive the splitter; the words hold copies and do not
  // depend on it.
  const std::string& text_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::vector<TocWord> words_;
};

}  // namespace

platform::Result<std::vector<TocWord>> SplitTocWords(const std::string& text) { return Splitter(text).Split(); }

}  // namespace disc
