// `aula --check-scenes`: reads every scene of the build and every template, and lists all problems.
#pragma once

#include <iosfwd>

namespace aula {

class Runtime;

// Returns the number of problems found (0: all good).
int checkScenes(Runtime& runtime, std::ostream& out);

} // namespace aula
