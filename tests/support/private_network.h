#pragma once

#include <QString>

namespace vexo::testing {

// Tests that start discovery run the whole test program in a network namespace of its own that
// holds nothing but loopback, entered before main and before any thread exists, so nothing it
// sends can reach a real network. Empty when the program is in it; otherwise why not (no root),
// and those tests skip.
const QString& privateNetworkUnavailable();

}  // namespace vexo::testing
