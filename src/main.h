#pragma once

namespace vaspen {

// The start-up function: returns the process exit code.
int run(int argc, char** argv);

}  // namespace vaspen
