/*
 * Turns the text of a resource script into dialog templates and keeps them per module instance, so
 * that a dialog can later be looked up by name. The Lexer cuts the text into tokens, and the
 * Parser, a recursive descent with one token of lookahead, builds a DialogTemplate for each
 * DIALOG. A fault at any depth is thrown as Unreadable and turned into a failed Result by
 * ParseResourceScript, so its caller gets either the whole list or a reason. RegisterModule parses
 * first and stores the list only on success; FindDialogTemplate searches that shared table.
 */
#include "platform/win16/resources.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>

#include "platform/win16/kernel.h"
#include "platform/win16/styles.h"

namespace win16 {
namespace {

// Why a script cannot be read; thrown inside the parser only.
struct Unreadable {
  std::string reason;
};

// Keywords, style names, class names and dialog names are compared in this upper-case form.
// toupper is undefined for negative values, hence the cast through unsigned char.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Style() looks a name up after Upper, so the keys must be upper case. A name missing here makes
// the whole script unreadable.
const std::map<std::string, DWORD>& StyleNames() {
  static const std::map<std::string, DWORD> names = {
      {"WS_POPUP", WS_POPUP},       {"WS_CHILD", WS_CHILD},         {"WS_VISIBLE", WS_VISIBLE},
      {"WS_DISABLED", WS_DISABLED}, {"WS_CAPTION", WS_CAPTION},     {"WS_BORDER", WS_BORDER},
      {"WS_DLGFRAME", WS_DLGFRAME}, {"WS_SYSMENU", WS_SYSMENU},     {"WS_GROUP", WS_GROUP},
      {"WS_TABSTOP", WS_TABSTOP},   {"DS_MODALFRAME", DS_MODALFRAME}, {"DS_NOIDLEMSG", DS_NOIDLEMSG},
      {"SS_LEFT", SS_LEFT},         {"SS_CENTER", SS_CENTER},       {"SS_RIGHT", SS_RIGHT},
      {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
  };
  return names;
}

enum class Kind { Word, Number, String, Symbol, End };

struct Token {
  Kind kind = Kind::End;
  std::string text;  // words and strings; a symbol's one character
  long value = 0;    // numbers
  // The line the token starts on, for use in error messages.
  int line = 0;
};

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  // At the end of the text this gives an End token, and gives it again on each further call, so
  // the parser needs no length check. A character that starts no string, number or word becomes a
  // symbol; whether it fits is left to the parser.
  Token Next() {
    SkipBlanks();
    Token t;
    t.line = line_;
    if (i_ >= s_.size()) return t;
    const char c = s_[i_];
    if (c == '"') {
      ++i_;
      t.kind = Kind::String;
      for (;;) {
        // A string may not run over a line end, so a forgotten quote is reported on its own line
        // instead of swallowing the statements after it.
        if (i_ >= s_.size() || s_[i_] == '\n') Fail(t.line, "unterminated string");
        if (s_[i_] == '"') {
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '"') {  // "" stands for one quote
            t.text += '"';
            i_ += 2;
            continue;
          }
          ++i_;
          break;
        }
        t.text += s_[i_++];
      }
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      t.kind = Kind::Number;
      int base = 10;
      // from_chars takes no 0x prefix, so it is stepped over first: 0x0E is read as "0E" in base
      // 16 and gives 14. A bare "0x" has no digits left and fails.
      if (c == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X')) {
        base = 16;
        i_ += 2;
      }
      const char* first = s_.data() + i_;
      const auto [end, ec] = std::from_chars(first, s_.data() + s_.size(), t.value, base);
      if (ec != std::errc() || end == first) Fail(t.line, "bad number");
      i_ += static_cast<std::size_t>(end - first);
      // The suffix of a long constant, as in 10L, is dropped here; otherwise it would come out as
      // a word of its own.
      if (i_ < s_.size() && (s_[i_] == 'L' || s_[i_] == 'l')) ++i_;
      return t;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      t.kind = Kind::Word;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
        t.text += s_[i_++];
      return t;
    }
    t.kind = Kind::Symbol;
    t.text = std::string(1, c);
    ++i_;
    return t;
  }

  // A fault anywhere in the descent unwinds the whole parse (to ParseResourceScript).
  [[noreturn]] static void Fail(int line, const std::string& why) {
    throw Unreadable{"resource script line " + std::to_string(line) + ": " + why};
  }

 private:
  void SkipBlanks() {
    while (i_ < s_.size()) {
      if (s_[i_] == '\n') {
        ++line_;
        ++i_;
      } else if (std::isspace(static_cast<unsigned char>(s_[i_]))) {
        ++i_;
      } else if (s_.substr(i_, 2) == "//") {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (s_.substr(i_, 2) == "/*") {
        const std::size_t end = s_.find("*/", i_ + 2);
        if (end == std::string_view::npos) Fail(line_, "unterminated comment");
        // The jump past the comment bypasses the newline branch above, so its line ends are
        // counted here to keep later error lines right.
        for (std::size_t k = i_; k < end; ++k)
          if (s_[k] == '\n') ++line_;
        i_ = end + 2;
      } else {
        break;
      }
    }
  }

  // A view, not a copy: the script's text must outlive the parse. Tokens and templates hold their
  // own strings.
  std::string_view s_;
  std::size_t i_ = 0;
  int line_ = 1;
};

class Parser {
 public:
  // Reads the first token at once, so construction can already throw Unreadable and belongs inside
  // the try of ParseResourceScript.
  explicit Parser(std::string_view s) : lex_(s) { Advance(); }

  std::vector<DialogTemplate> Script() {
    std::vector<DialogTemplate> dialogs;
    while (tok_.kind != Kind::End) {
      if (tok_.kind != Kind::Word && tok_.kind != Kind::Number) Lexer::Fail(tok_.line, "resource name expected");
      DialogTemplate d;
      // A numeric name is kept as decimal text, so a dialog headed 0x10 is found as "16".
      d.name = tok_.kind == Kind::Word ? tok_.text : std::to_string(tok_.value);
      Advance();
      if (Upper(ExpectWord()) != "DIALOG") Lexer::Fail(tok_.line, "only DIALOG resources are understood");
      while (tok_.kind == Kind::Word && IsMemoryOption(tok_.text)) Advance();
      d.x = Coordinate();
      Expect(',');
      d.y = Coordinate();
      Expect(',');
      d.cx = Coordinate();
      Expect(',');
      d.cy = Coordinate();
      Statements(d);
      dialogs.push_back(std::move(d));
    }
    return dialogs;
  }

 private:
  static bool IsMemoryOption(const std::string& w) {
    const std::string u = Upper(w);
    return u == "DISCARDABLE" || u == "MOVEABLE" || u == "PURE" || u == "PRELOAD" || u == "LOADONCALL" ||
           u == "FIXED" || u == "IMPURE";
  }

  void Statements(DialogTemplate& d) {
    for (;;) {
      // The brace is only looked at here and stays the current token, because ExpectWord would
      // fail on a symbol; BEGIN is consumed by ExpectWord.
      if (tok_.kind == Kind::Symbol && tok_.text == "{") break;
      const std::string w = Upper(ExpectWord());
      if (w == "BEGIN") break;
      if (w == "STYLE") {
        d.style = Style();
      } else if (w == "CAPTION") {
        d.caption = ExpectString();
      } else if (w == "FONT") {
        // The point size and face name are checked for form and then thrown away, as
        // DialogTemplate has no place for them.
        Coordinate();
        Expect(',');
        ExpectString();
      } else {
        Lexer::Fail(tok_.line, "unknown statement " + w);
      }
    }
    if (tok_.kind == Kind::Symbol) Advance();  // the brace
    for (;;) {
      if (tok_.kind == Kind::Symbol && tok_.text == "}") {
        Advance();
        return;
      }
      const std::string w = Upper(ExpectWord());
      if (w == "END") return;
      if (w != "CONTROL") Lexer::Fail(tok_.line, "CONTROL expected, not " + w);
      ControlTemplate c;
      c.text = ExpectString();
      Expect(',');
      c.id = Coordinate();
      Expect(',');
      c.className = Upper(ExpectString());
      Expect(',');
      c.style = Style();
      Expect(',');
      c.x = Coordinate();
      Expect(',');
      c.y = Coordinate();
      Expect(',');
      c.cx = Coordinate();
      Expect(',');
      c.cy = Coordinate();
      d.controls.push_back(std::move(c));
    }
  }

  // Names and numbers joined by '|'.
  DWORD Style() {
    DWORD style = 0;
    for (;;) {
      if (tok_.kind == Kind::Number) {
        style |= static_cast<DWORD>(tok_.value);
        Advance();
      } else if (tok_.kind == Kind::Word) {
        const auto it = StyleNames().find(Upper(tok_.text));
        if (it == StyleNames().end()) Lexer::Fail(tok_.line, "unknown style " + tok_.text);
        style |= it->second;
        Advance();
      } else {
        Lexer::Fail(tok_.line, "style expected");
      }
      // Only '|' continues the expression. In "STYLE WS_POPUP | 0x0004 CAPTION" the loop ends at
      // CAPTION, which stays current for Statements, with both values combined.
      if (tok_.kind != Kind::Symbol || tok_.text != "|") return style;
      Advance();
    }
  }

  // Also reads control ids and the font size, so these must fit 16 bits too. The lexer gives "-1"
  // as the symbol '-' and the number 1, joined here; 99999 is refused. The range is checked before
  // Advance so that the error cites the number's own line.
  std::int16_t Coordinate() {
    bool negative = false;
    if (tok_.kind == Kind::Symbol && tok_.text == "-") {
      negative = true;
      Advance();
    }
    if (tok_.kind != Kind::Number) Lexer::Fail(tok_.line, "number expected");
    const long v = negative ? -tok_.value : tok_.value;
    if (v < -32768 || v > 32767) Lexer::Fail(tok_.line, "number out of range");
    Advance();
    return static_cast<std::int16_t>(v);
  }

  std::string ExpectWord() {
    if (tok_.kind != Kind::Word) Lexer::Fail(tok_.line, "keyword expected");
    std::string w = tok_.text;
    Advance();
    return w;
  }

  std::string ExpectString() {
    if (tok_.kind != Kind::String) Lexer::Fail(tok_.line, "quoted text expected");
    std::string s = tok_.text;
    Advance();
    return s;
  }

  void Expect(char c) {
    if (tok_.kind != Kind::Symbol || tok_.text[0] != c) Lexer::Fail(tok_.line, std::string("'") + c + "' expected");
    Advance();
  }

  void Advance() { tok_ = lex_.Next(); }

  Lexer lex_;
  Token tok_;
};

// Built on first use, so it is ready even for a module registered during static initialization.
std::map<HINSTANCE, std::vector<DialogTemplate>>& Resources() {
  static std::map<HINSTANCE, std::vector<DialogTemplate>> resources;
  return resources;
}

}  // namespace

platform::Result<std::vector<DialogTemplate>> ParseResourceScript(std::string_view script) {
  try {
    return Parser(script).Script();
  } catch (const Unreadable& fault) {
    return platform::Failure{fault.reason};
  }
}

// The pointer leads into the stored list: registering other modules leaves it valid, but storing a
// new list under the same handle ends it. Of two dialogs with the same name the first in the
// script wins.
const DialogTemplate* FindDialogTemplate(HINSTANCE hInstance, LPCSTR lpszName) {
  if (lpszName == nullptr) return nullptr;
  const auto it = Resources().find(hInstance);
  if (it == Resources().end()) return nullptr;
  const std::string wanted = Upper(lpszName);
  for (const DialogTemplate& d : it->second)
    if (Upper(d.name) == wanted) return &d;
  return nullptr;
}

}  // namespace win16

HINSTANCE RegisterModule(LPCSTR lpszModuleName, LPCSTR lpszResourceScript) {
  // A null script counts as empty, which parses to no dialogs and still registers the module.
  // Parsing comes before registration so that a bad script leaves nothing behind.
  platform::Result<std::vector<win16::DialogTemplate>> dialogs =
      win16::ParseResourceScript(lpszResourceScript == nullptr ? "" : lpszResourceScript);
  if (!dialogs.ok()) {
    std::fprintf(stderr, "sondrift: module %s: %s\n", lpszModuleName, dialogs.error().c_str());
    return 0;
  }
  const HINSTANCE hInstance = RegisterModule(lpszModuleName);
  win16::Resources()[hInstance] = std::move(dialogs).value();
  return hInstance;
}
