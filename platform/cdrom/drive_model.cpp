// The drive model: a forwarding layer over any disc that displaces, slips, fails and slows reads.
#include "platform/cdrom/disc_factory.h"

namespace cdrom {

std::unique_ptr<Disc> WrapInDriveModel(std::unique_ptr<Disc>, std::string_view, std::string& reason) {
  reason = "the drive model is not supported yet";
  return nullptr;
}

}  // namespace cdrom
