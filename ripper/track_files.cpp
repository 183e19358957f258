/*
 * Decides which files a rip keeps and what they are called, and later checks them against the log.
 * ParseFormats and FormatsError settle the formats and template, and NameTrackFiles stores the
 * resulting names and keepWav in each track. KeptFilesMatch relies on those fields, so the tracks
 * must have been named first.
 */
#include "ripper/track_files.h"

#include <cstdio>
#include <sstream>

#include "platform/files/audio_file_scan.h"
#include "ripper/disc_ids.h"
#include "ripper/earlier_rip_wav.h"
#include "ripper/file_name_template.h"
#include "ripper/rip_log_fields.h"
#include "ripper/yaml_text.h"

platform::Result<TrackFormats> ParseFormats(const std::string& list) {
  TrackFormats formats;
  std::stringstream words(list);
  std::string word;
  int copies = 0;
  bool any = false;
  while (std::getline(words, word, ',')) {
    bool* format = word == "flac" ? &formats.flac : word == "wav" ? &formats.wav : word == "wav32" ? &formats.wav32 : nullptr;
    if (!format) return platform::Failure{"no format " + (word.empty() ? std::string("(an empty word)") : word) + " (flac, wav, wav32)"};
    // The flag doubles as the record of words already seen, so "flac,flac" stops here.
    if (*format) return platform::Failure{word + " given twice"};
    *format = any = true;
    if (word != "wav32") ++copies;
  }
  // getline yields no empty word after a final comma, so "flac," is caught by its last character;
  // testing any first keeps back() from being called on an empty list.
  if (!any || list.back() == ',') return platform::Failure{"a list of flac, wav, wav32"};
  if (copies > 1) return platform::Failure{"one exact copy a rip: flac or wav, not both"};
  return formats;
}

std::optional<std::string> FormatsError(const TrackFormats& formats, const std::string& pattern, bool patternGiven) {
  if (!formats.flac && !formats.wav && patternGiven)
    return "--name names the exact copies; the 32 kHz files keep sondrift's names TRACKnn.wav";
  if (formats.wav && formats.wav32 && pattern == kDefaultNameTemplate)
    return "wav and wav32 would both be TRACKnn.wav: give --name another template";
  return std::nullopt;
}

namespace {

// Every field is set anew, so naming a track again leaves no earlier copyName behind. Track 7 gets
// wavName TRACK07.wav even when that WAV is not kept; fileName is the exact copy's name when there
// is one, else the WAV's.
void NameFiles(AlbumTrack& track, const Album& album, const TrackFormats& formats, const std::string& pattern) {
  char wav[16];
  std::snprintf(wav, sizeof wav, "TRACK%02d.wav", track.number);
  track.wavName = wav;
  track.keepWav = formats.wav32;
  track.copyName.clear();
  if (formats.flac || formats.wav) {
    const TrackNaming naming{track.number, track.text.title, track.text.performer, album.title, album.performer};
    track.copyName = TrackFileStem(pattern, naming) + (formats.flac ? ".flac" : ".wav");
  }
  track.fileName = track.copyName.empty() ? track.wavName : track.copyName;
}

}  // namespace

void NameTrackFiles(Album& album, const TrackFormats& formats, const std::string& pattern) {
  for (AlbumTrack& track : album.tracks)
    if (track.audio) NameFiles(track, album, formats, pattern);
  if (album.hidden) NameFiles(*album.hidden, album, formats, pattern);
}

bool IsRipOfWav32Only(const std::string& logText) {
  // The leading newline and four spaces tie each match to an entry's own line. One track with a
  // 44100 sample rate makes the answer false for the whole log, as does a log that names no file.
  return logText.find("\n    file: ") != std::string::npos && logText.find("\n    sample rate: 44100\n") == std::string::npos;
}

bool KeptFilesMatch(const AlbumTrack& track, const std::string& entry) {
  // The log is compared as text, so each CRC must be formatted and quoted just as the log writes
  // it. With both kinds kept, both must match.
  if (track.keepWav) {
    const std::optional<WavScan> wav = ScanSondriftWav(track.wavName);
    if (!wav || EntryValue(entry, "file CRC") != YamlQuoted(HexId(wav->dataCrc))) return false;
  }
  if (track.copyName.empty()) return true;
  const platform::Result<files::AudioFileFacts> copy = files::ScanAudioFile(track.copyName);
  // The format expected comes from the name's extension, so a WAV stored under a .flac name does
  // not match even if its audio does.
  const files::AudioFileFormat format = track.copyName.ends_with(".flac") ? files::AudioFileFormat::kFlac
                                                                          : files::AudioFileFormat::kWav;
  return copy.ok() && copy->format == format && copy->sampleRate == 44100 && copy->channels == 2 &&
         EntryValue(entry, "sample rate") == "44100" && EntryValue(entry, "copy CRC") == YamlQuoted(HexId(copy->audioCrc));
}
