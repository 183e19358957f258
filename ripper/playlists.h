// The files sondrift-disc writes beside the WAV files: tracks.cue, a CUE sheet of the WAV files
// (the disc's catalog number as CATALOG; TITLE, PERFORMER and ISRC where the disc has them) and
// tracks.m3u, an extended M3U playlist. Both carry a mark on their first lines by which a later
// run knows them (and the WAV files the sheet names) as its own outputs.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "ripper/album.h"

inline constexpr char kCueSheetName[] = "tracks.cue";
inline constexpr char kPlaylistName[] = "tracks.m3u";

// The index that stands for the album's hidden track (before track 1) in the lists below.
inline constexpr std::size_t kHiddenTrack = static_cast<std::size_t>(-1);

// The track an index of the lists below stands for.
const AlbumTrack& TrackOf(const Album& album, std::size_t index);

// The sheet and the playlist of the album's tracks whose indexes `ripped` lists, in that order;
// `incomplete` names those whose files are not whole tracks.
// The sheet, as players and burners read it: one FILE per WAV file; TRACK numbers 1, 2, ... in
// order (the files keep the disc's numbers); FLAGS (DCP, 4CH, PRE) from the control nibble; a
// track's pregap as its INDEX 00 at the end of the file before it, where that file's range runs
// (when that file is ripped too); the hidden track's file as the pregap of track 1, with a REM
// HIDDEN note; a REM INCOMPLETE line in an incomplete track's FILE. The playlist leaves the
// incomplete tracks out.
std::string CueSheetText(const Album& album, const std::vector<std::size_t>& ripped,
                         const std::set<std::size_t>& incomplete = {});
std::string PlaylistText(const Album& album, const std::vector<std::size_t>& ripped,
                         const std::set<std::size_t>& incomplete = {});

// The sheet and the playlist of the disc's image (--image): one FILE, every audio track in it
// at its place (INDEX 00 where the disc has one, track 1's at the image's start when track 1
// starts later, a REM HIDDEN note when audio lies there), REM INCOMPLETE when the image is not
// whole; the playlist names the image alone, and nothing when it is incomplete.
std::string ImageCueSheetText(const Album& album, bool incomplete);
std::string ImagePlaylistText(const Album& album, bool incomplete);

// Whether a disc's ISRC is one (12 letters and digits).
bool IsIsrc(const std::string& isrc);

// Whether a file's text is a sheet or a playlist this program wrote.
bool IsOwnCueSheet(const std::string& text);
bool IsOwnPlaylist(const std::string& text);

// The file names of an own sheet's FILE lines.
std::vector<std::string> FilesOfCueSheet(const std::string& text);

// Text from a disc made safe for one quoted field of a line: control characters become blanks,
// double quotes single ones, and blanks at either end are dropped. The controls are C0 (00h to
// 1Fh), DEL and C1: the code points U+0080 to U+009F of well-formed UTF-8, and the bytes 80h to
// 9Fh that are not part of a well-formed UTF-8 sequence (ISO 8859-1 text). Every other byte stays
// as it was, well-formed or not.
std::string FieldText(const std::string& text);
