// How many processors this process may run on.
#pragma once

namespace mercalo {

// The processors of this process's affinity (what taskset or a container
// leaves it), at least one; the machine's count when the affinity cannot be
// read. std::thread::hardware_concurrency counts every processor online, also
// those this process may never use.
unsigned processadores_disponiveis();

}  // namespace mercalo
