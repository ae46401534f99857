#pragma once
// Whether what was written to standard output got there.
#include "cli/error.hpp"
#include "cli/io.hpp"

namespace morvend {

// Flushes the output stream and tells whether every write to it since the
// start went through; the error names the first failure.
Status flushOut(Io& io);

// The process's exit code once standard output is flushed: the handler's
// code, or 1 with "morvend: " and the error on stderr when a write failed
// (a full disk, a broken device). A reader that went away (`| head -1`)
// ends the process quietly, as the default SIGPIPE does.
int finishOut(Io& io, int code);

}  // namespace morvend
