// Names for the instances of parameterized tests. Each instance is a ctest case of its own (and
// runs in a process of its own, beside the others), named after what it tries; GoogleTest takes
// only letters, digits and underscores there.
#pragma once

#include <string>
#include <string_view>

namespace sondrift_tests {

// `label` as an instance name: letters, digits and underscores kept, a minus sign before a
// number as "m", a decimal point as "p", every other run of characters as one underscore, none at
// the end ("offset=-700,slip=0.5" gives "offset_m700_slip_0p5", "en_US.ISO-8859-1" gives
// "en_US_ISO_8859_1"). A label with nothing to keep gives "_".
std::string CaseName(std::string_view label);

}  // namespace sondrift_tests
