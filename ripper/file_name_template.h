// The names of a rip's files from the disc (--name TEMPLATE): %n the track's number in two
// digits (00 for the hidden track), %t its title, %p its performer, %a the album's title, %A
// the album's performer, %% a percent sign; every other character as it stands. The default,
// TRACK%n, gives TRACK01, TRACK02, ...
//
// A name is one file of the rip's folder, so what a file name cannot hold is replaced: '/' and
// NUL by '_', other control characters (a CD-TEXT field may carry a tab) by '_', and leading
// dots by '_' (a name of dots is the folder or its parent, and a leading dot hides the file).
// Each field is cut to 80 bytes and the whole name to 200, at a character boundary, leaving room
// for the extension and the partial and temporary names made beside it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

inline constexpr char kDefaultNameTemplate[] = "TRACK%n";
inline constexpr std::size_t kLongestField = 80;
inline constexpr std::size_t kLongestStem = 200;

// What a template names a track by.
struct TrackNaming {
  int number = 0;
  std::string title;
  std::string performer;
  std::string albumTitle;
  std::string albumPerformer;
};

// Why `pattern` is no template (a '%' before another character than n t p a A %, or at the
// end, or a template that names no track apart: without %n); none when it is one.
std::optional<std::string> NameTemplateError(const std::string& pattern);

// The file name, without extension, that `pattern` (a template NameTemplateError accepts) gives
// the track `naming`.
std::string TrackFileStem(const std::string& pattern, const TrackNaming& naming);
