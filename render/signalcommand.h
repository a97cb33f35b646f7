#pragma once
// quenlo-render signal: test signals for engineers (see testsignal/), read
// from the command line, written and played.

#include "render/render.h"
#include "render/renderkit.h"

// Checks a "signal KIND ..." command line (the kind taken from the plain
// arguments) and makes and writes the signal; the exit status. Bad
// arguments throw renderkit::UsageError before anything is written.
int RunSignal(const renderkit::CommandLine &c, const RenderIo &io);
