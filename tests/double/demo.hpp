#pragma once
#include "double/portal_double.hpp"

namespace portal_double {

// A small stateful portal with the project "demo": runs start queued, run for
// a few seconds and end passed or failed, with their output, results, failure
// digest, output search and comparison with an earlier passing run.
void installDemo(PortalDouble& portal);

}  // namespace portal_double
