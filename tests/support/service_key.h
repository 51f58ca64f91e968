#pragma once

#include <string>

namespace ravonde::testing {

// A random key of 16 letters and digits, the form of the service key.
std::string RandomServiceKey();

}  // namespace ravonde::testing
