// The files a rip keeps of each track (--format, --name): the exact copy of the audio as read,
// as FLAC (flac, the default) or a 44.1 kHz WAV (wav), and sondrift's own 32 kHz WAV (wav32),
// one or two of them, at most one exact copy (a run of sondrift writes one).
//
// sondrift always writes its 32 kHz WAV under its 8-character name, TRACKnn.wav. With wav32 it
// is kept in the rip's folder, as before exact copies. Without it, the run works in its own
// private folder (the run record's, under TMPDIR), where the WAV is written and dropped with the
// folder after the run: nothing of it ever reaches the rip's folder, and no file there is put at
// risk by it. The exact copy is written straight into the rip's folder, under its own file rules
// (a temporary name, committed only when whole, a partial copy beside a complete one).
//
// The exact copy is named by the template (ripper/file_name_template.h) and given its format's
// extension; the 32 kHz WAV keeps sondrift's name, so --name applies to exact copies only, and
// wav with wav32 needs a template other than TRACK%n (both would be TRACKnn.wav).
#pragma once

#include <optional>
#include <string>

#include "platform/result.h"
#include "ripper/album.h"

struct TrackFormats {
  bool flac = false;
  bool wav = false;    // the 44.1 kHz exact copy
  bool wav32 = false;  // sondrift's 32 kHz WAV
  bool operator==(const TrackFormats&) const = default;
};

inline constexpr TrackFormats kDefaultFormats{true, false, false};
inline constexpr TrackFormats kEarlierFormats{false, false, true};  // before exact copies

// The formats of a --format list ("flac", "wav32,flac"); a one-line reason when a word is no
// format, repeats, or the list asks for two exact copies.
platform::Result<TrackFormats> ParseFormats(const std::string& list);

// Why `formats` with the template `pattern` cannot be written (the two WAVs at one name; a
// template given without an exact copy to name); none when they can.
std::optional<std::string> FormatsError(const TrackFormats& formats, const std::string& pattern, bool patternGiven);

// Sets the files of every audio track of `album` and of its hidden track (track 00's names).
void NameTrackFiles(Album& album, const TrackFormats& formats, const std::string& pattern);

// Whether the text of a rip log tells a rip that kept 32 kHz files only: its tracks name files
// and none of them tells an exact copy's sample rate of 44100 (logs written before exact copies
// tell none, and a 32 kHz file's entry tells its own).
bool IsRipOfWav32Only(const std::string& logText);

// Whether the track's kept files are those the log entry `entry` tells: the exact copy's audio
// decodes to the entry's copy CRC (the read CRC of its last read), and a kept 32 kHz WAV is a
// sondrift WAV whose data has the entry's file CRC.
bool KeptFilesMatch(const AlbumTrack& track, const std::string& entry);
