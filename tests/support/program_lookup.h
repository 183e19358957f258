// Programs of the machine that tests run beside the built ones (cd-info, cueprint, man, cmake).
#pragma once

#include <string>

namespace sondrift_tests {

// The path of the executable `name` in the first folder of $PATH (else /usr/bin:/bin) that holds
// one, as a shell finds it; empty when none does, so that a test can skip.
std::string FindOnPath(const std::string& name);

}  // namespace sondrift_tests
