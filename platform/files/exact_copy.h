// The exact copy of an extraction run (SONDRIFT_EXACT_COPY=PATH): the 44.1 kHz 16-bit stereo
// audio exactly as read, the bytes the read CRC covers, kept as FLAC (PATH ends in .flac:
// libFLAC, verified while it encodes, with the MD5 signature of the audio) or as a WAV (.wav).
//
// The copy keeps the rules of the run's WAV file (platform/win16/staged_file.h), through the one
// file replacer (files::Replacement): it is written under a temporary name beside the final one
// and left, once it is whole, as
//   complete run            at the final name (an existing file's other hard links keep it);
//   incomplete, with audio  beside an existing file as NAME.partial.flac / NAME.partial.wav (the
//                           existing file stays byte for byte); with none there, at the final
//                           name;
//   incomplete, no audio    an existing file stays and the temporary file goes; with none there,
//                           an empty copy takes the final name;
//   not whole               (a write, the encoder's end or the close failed) the temporary file
//                           goes and an existing file stays. A WAV copy whose write stopped short
//                           is cut back to the appends before and stays whole; a FLAC copy
//                           cannot end without the bytes it could not write, so it goes.
// A process killed meanwhile leaves the temporary file (NAME.sondrift-XXXXXX) and the existing
// file as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/replacement.h"
#include "platform/result.h"

namespace files {

enum class CopyFormat { kWav, kFlac };

// The format a copy's name asks for by its extension (.flac, .wav, in any case); none for others.
std::optional<CopyFormat> CopyFormatOf(std::string_view name);

// The path SONDRIFT_EXACT_COPY names: empty when it is unset or empty; refused (one line naming
// the setting) when its extension is neither .flac nor .wav, when it cannot be a regular file (a
// folder, a FIFO, a device) or its folder does not exist or takes no new file.
platform::Result<std::string> ExactCopySetting(const char* value);

// Turns 16-bit little-endian stereo frames into a file's bytes, written to a descriptor.
class CopyEncoder {
 public:
  virtual ~CopyEncoder() = default;
  // Writes what comes before the audio; false (Error() says why) when it did not reach the file.
  virtual bool Start() = 0;
  // Encodes and writes whole frames; false when they did not all reach the file.
  virtual bool Encode(std::span<const std::uint8_t> frames) = 0;
  // Writes what comes after the audio (the sizes, the FLAC stream's summary and signature);
  // false when the file is not whole. Only once, after Start.
  virtual bool Finish() = 0;
  // Cuts a file whose last Encode failed back to the audio before it; false where it cannot.
  virtual bool DropFailedEncode() = 0;
  // The host's error number of the last failure; 0 when the encoder itself failed.
  int Error() const { return error_; }

 protected:
  int error_ = 0;
};

// The encoders, over a descriptor open for writing at offset 0 that stays the caller's.
std::unique_ptr<CopyEncoder> MakeWavEncoder(int fd);
std::unique_ptr<CopyEncoder> MakeFlacEncoder(int fd);

class ExactCopy {
 public:
  // What is left at the end, and under which name (LeftName), as win16::StagedFile tells it.
  enum class Left { kNotYet, kFinal, kPartial, kTemporary, kExisting, kNothing };

  // Opens the temporary file and starts the encoder the name's extension asks for. A name the
  // replacer refuses, or a start that fails, leaves Created() false with the reason in Error().
  explicit ExactCopy(const std::string& name);
  // Leaves the copy as an incomplete run's when Finish was not called.
  ~ExactCopy();
  ExactCopy(const ExactCopy&) = delete;
  ExactCopy& operator=(const ExactCopy&) = delete;

  bool Created() const { return encoder_ != nullptr; }
  // 0, or the host error number (or kError*) of the failure that stopped the copy.
  int Error() const { return error_; }
  // Whether Append may still be called: created, started, nothing failed.
  bool Writing() const { return writing_; }

  // Appends whole frames of audio. False when they did not all reach the file: the copy then
  // holds exactly the appends before (or is not whole), and takes nothing more.
  bool Append(std::span<const std::uint8_t> frames);
  // Ends the copy and leaves it by the rules above (complete: every sector of the range is in
  // it). False (Error() says why) when it is not whole or did not take the name it should have.
  // Harmless after the first call.
  bool Finish(bool complete);

  // The audio bytes appended whole.
  std::uint64_t Bytes() const { return bytes_; }
  const std::string& Name() const { return name_; }
  const std::string& FinalName() const { return file_.FinalName(); }
  // NAME.partial.flac for NAME.flac, NAME.partial.wav for NAME.wav (of the final name; a final
  // name without an extension, which a link may give, gets .partial.flac or .partial.wav).
  std::string PartialName() const;
  Left Outcome() const { return left_; }
  // The name of the copy's file (kFinal, kPartial, kTemporary), else the final name.
  const std::string& LeftName() const { return leftName_.empty() ? FinalName() : leftName_; }
  // Whether the run's copy is left whole under some name.
  bool HoldsRunFile() const { return left_ == Left::kFinal || left_ == Left::kPartial || left_ == Left::kTemporary; }

 private:
  bool MoveOrKeep(const std::string& name, Left left);
  bool Keep(bool complete);

  std::string name_;
  Replacement file_;
  std::unique_ptr<CopyEncoder> encoder_;
  bool writing_ = false;
  bool finished_ = false;
  int error_ = 0;
  std::uint64_t bytes_ = 0;
  Left left_ = Left::kNotYet;
  std::string leftName_;
};

}  // namespace files
