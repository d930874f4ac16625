// Starting another program without a shell and without waiting for it.
#pragma once
#include <string>
#include <vector>

namespace mercalo {

// Starts the program named by argv[0] (looked up on PATH) with this argument
// vector, each element one argument, no shell in between. The call does not
// wait; a background thread reaps the child, so it never lingers as a zombie.
// Gives 0, or the system's error number when the program cannot be started.
int lancar_programa(const std::vector<std::string>& argv);

}  // namespace mercalo
