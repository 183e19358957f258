// A disc in front of another disc, as a drive model stands in front of the drive: every query
// goes to the disc behind it unchanged, and a wrapper overrides what it changes (its raw reads).
// ReadSectorBytes and ReadAsSent are deliberately not passed on: a wrapper that changes what
// ReadSectors delivers would be bypassed by them, so a wrapper reads in place only where it says
// so itself, and its reads as sent are its ReadSectors.
#pragma once

#include <memory>
#include <utility>

#include "platform/disc/disc.h"

namespace disc {

class DiscWrapper : public Disc {
 public:
  explicit DiscWrapper(std::unique_ptr<Disc> disc) : disc_(std::move(disc)) {}

  DriveStatus ReadToc(TableOfContents& toc) override { return disc_->ReadToc(toc); }
  std::string MediaCatalogNumber() override { return disc_->MediaCatalogNumber(); }
  std::uint32_t DeviceParameters() override { return disc_->DeviceParameters(); }
  DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    return disc_->ReadSectors(first, count, out);
  }
  std::span<const std::uint8_t> LastC2Pointers() const override { return disc_->LastC2Pointers(); }
  DiscText ReadText() override { return disc_->ReadText(); }
  DriveIdentity Identity() override { return disc_->Identity(); }
  std::string DeviceNode() const override { return disc_->DeviceNode(); }
  std::int32_t PregapStart(std::uint8_t number) override { return disc_->PregapStart(number); }
  DriveStatus PlayAudio(std::int32_t first, std::uint32_t count) override { return disc_->PlayAudio(first, count); }
  std::vector<std::string> FilesReadFrom() const override { return disc_->FilesReadFrom(); }

 protected:
  // The disc behind this one.
  Disc& wrapped() { return *disc_; }
  const Disc& wrapped() const { return *disc_; }

 private:
  std::unique_ptr<Disc> disc_;
};

}  // namespace disc
