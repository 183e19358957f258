// Where discs come from: hardware drives and disc images (through libcdio), and the drive model
// that can wrap any disc.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disc/disc.h"
#include "platform/result.h"

namespace disc {

// The first hardware CD-ROM drive that can be opened, or nullptr when there is none.
std::unique_ptr<Disc> OpenFirstHardwareDrive();

// A device node or a disc image by path, whatever folder the program runs in, chosen by what the
// path is (a device is a drive) and by the image's extension (.cue, .toc, .nrg; a .bin opens
// through its sheet of the same name; another name only when its content is an NRG image). A
// one-line reason naming the cause when it cannot be used.
platform::Result<std::unique_ptr<Disc>> OpenDiscPath(const std::string& path);

// `disc` behind the drive model that `description` sets out (key=value pairs separated by
// commas); a one-line reason when the description is malformed or its log cannot be written or
// is one of `discFiles`.
platform::Result<std::unique_ptr<Disc>> WrapInDriveModel(std::unique_ptr<Disc> disc, std::string_view description,
                                               const std::vector<std::string>& discFiles = {});

}  // namespace disc
