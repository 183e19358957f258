#include "platform/cdrom/disc_factory.h"

namespace cdrom {

// Hardware drives and images come with libcdio support; until then there are none.
std::unique_ptr<Disc> OpenFirstHardwareDrive() { return nullptr; }

std::unique_ptr<Disc> OpenDiscPath(const std::string&, std::string& reason) {
  reason = "disc images and hardware drives are not supported yet";
  return nullptr;
}

}  // namespace cdrom
