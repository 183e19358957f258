/*
 * Writes the planned image into the folder the base class just made.
 */
#include "tests/support/image_folder.h"

namespace sondrift_tests {

ImageFolder::ImageFolder(const test_disc::DiscPlan& plan, std::string_view prefix) : ScratchFolder(prefix) {
  test_disc::WriteImage(plan, image());
}

}  // namespace sondrift_tests
