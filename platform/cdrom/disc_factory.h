// Where discs come from: hardware drives and disc images (through libcdio), and the drive model
// that can wrap any disc.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/cdrom/disc.h"

namespace cdrom {

// The first hardware CD-ROM drive that can be opened, or nullptr when there is none.
std::unique_ptr<Disc> OpenFirstHardwareDrive();

// A device node or a disc image by path; nullptr with a one-line reason when it cannot be used.
std::unique_ptr<Disc> OpenDiscPath(const std::string& path, std::string& reason);

// `disc` behind the drive model that `description` sets out (key=value pairs separated by
// commas); nullptr with a one-line reason when the description is malformed.
std::unique_ptr<Disc> WrapInDriveModel(std::unique_ptr<Disc> disc, std::string_view description,
                                       std::string& reason);

}  // namespace cdrom
