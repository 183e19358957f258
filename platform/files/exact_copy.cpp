/*
 * Writes an audio copy under a temporary name and settles at the end which name it gets. The
 * constructor opens the file, then starts the encoder that the extension selects; Append feeds it
 * whole frames and counts them once they are written. Finish ends the encoder, closes the file and
 * only then moves it, or discards it when a step fails. After a failed Append, encoder_ stays set
 * only if the file could be cut back, and that is how Finish knows whether anything can be kept.
 */
#include "platform/files/exact_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/setting_names.h"

namespace files {
namespace {

// `end` must be in lower case, since only the characters of `name` are lowered.
bool EndsWithNoCase(std::string_view name, std::string_view end) {
  if (name.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), name.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char e, char n) { return e == std::tolower(static_cast<unsigned char>(n)); });
}

platform::Failure Refused(const char* value, const std::string& why) {
  return platform::Failure{std::string(setting_name::kExactCopy) + ": " + value + ": " + why};
}

}  // namespace

std::optional<CopyFormat> CopyFormatOf(std::string_view name) {
  if (EndsWithNoCase(name, ".flac")) return CopyFormat::kFlac;
  if (EndsWithNoCase(name, ".wav")) return CopyFormat::kWav;
  return std::nullopt;
}

platform::Result<std::string> ExactCopySetting(const char* value) {
  if (value == nullptr || *value == '\0') return std::string();
  if (!CopyFormatOf(value)) return Refused(value, "the name must end in .flac or .wav");
  // Checked before the run reads anything: a copy that could not be made would end the run.
  if (const platform::Status status = files::CheckReplaceable(value); !status.ok())
    return Refused(value, status.error());
  return std::string(value);
}

ExactCopy::ExactCopy(const std::string& name) : name_(name), file_(name) {
  if ((error_ = file_.Error()) != 0) return;
  const std::optional<CopyFormat> format = CopyFormatOf(name);
  auto encoder = format == CopyFormat::kFlac ? MakeFlacEncoder(file_.Descriptor()) : MakeWavEncoder(file_.Descriptor());
  if (!encoder || !encoder->Start()) {
    error_ = encoder && encoder->Error() != 0 ? encoder->Error() : EIO;
    return;  // the temporary file goes with file_
  }
  encoder_ = std::move(encoder);
  writing_ = true;
}

// Does nothing after an earlier Finish, which has already settled the file.
ExactCopy::~ExactCopy() { Finish(false); }

bool ExactCopy::Append(std::span<const std::uint8_t> frames) {
  if (!writing_) return false;
  // A stereo frame is 4 bytes, so 41 bytes are taken as 40 and the odd one is dropped.
  frames = frames.first(frames.size() / 4 * 4);
  if (encoder_->Encode(frames)) {
    bytes_ += frames.size();
    return true;
  }
  writing_ = false;
  error_ = encoder_->Error() != 0 ? encoder_->Error() : EIO;
  if (!encoder_->DropFailedEncode()) encoder_.reset();  // not whole: Finish discards it
  return false;
}

std::string ExactCopy::PartialName() const {
  const std::string& name = FinalName();
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a folder: in.folder/data has no extension of its own.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return name.substr(0, dot) + ".partial" + name.substr(dot);
  // A link to a name without an extension: the format's own after it.
  return name + (CopyFormatOf(name_) == CopyFormat::kFlac ? ".partial.flac" : ".partial.wav");
}

bool ExactCopy::MoveOrKeep(const std::string& name, Left left) {
  if (file_.MoveTo(name)) {
    left_ = left;
    leftName_ = name;
    return true;
  }
  error_ = file_.Error();
  // The move failed, but the audio is whole: if the temporary file is still there it is kept under
  // that name, and the caller still gets false.
  if (::access(file_.TemporaryName().c_str(), F_OK) == 0) {
    file_.KeepTemporary();
    left_ = Left::kTemporary;
    leftName_ = file_.TemporaryName();
  } else {
    file_.Discard();
    left_ = file_.Existed() ? Left::kExisting : Left::kNothing;
  }
  return false;
}

bool ExactCopy::Keep(bool complete) {
  if (!file_.Existed() || complete) return MoveOrKeep(FinalName(), Left::kFinal);
  // An incomplete run without audio must not displace the existing file. This is an expected
  // ending, so it returns true.
  if (bytes_ == 0) {
    file_.Discard();
    left_ = Left::kExisting;
    return true;
  }
  return MoveOrKeep(PartialName(), Left::kPartial);
}

bool ExactCopy::Finish(bool complete) {
  if (finished_) return true;
  finished_ = true;
  writing_ = false;
  bool whole = encoder_ != nullptr;  // none: refused, not started, or cut short where it cannot be cut back
  if (whole && !encoder_->Finish()) {
    whole = false;
    error_ = encoder_->Error() != 0 ? encoder_->Error() : EIO;
  }
  // Closed only after the encoder's end, which still writes to the descriptor; a close can also
  // report a write that failed late.
  if (whole && !file_.Close()) {
    whole = false;
    error_ = file_.Error();
  }
  if (!whole) {
    file_.Discard();
    left_ = file_.Existed() ? Left::kExisting : Left::kNothing;
    return false;
  }
  return Keep(complete);
}

}  // namespace files
