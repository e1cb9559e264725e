// `aula --check-scenes`: reads every scene of the build and every template, and lists all problems.
#pragma once

#include <iosfwd>

namespace aula {

class Runtime;

// Every asset a file names is decoded in full (each picture's pixels, each clip's frames, each
// mesh), so the runtime's asset kinds check thoroughly from then on. Returns the number of problems
// found (0: all good).
int checkScenes(Runtime& runtime, std::ostream& out);

} // namespace aula
