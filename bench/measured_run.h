// One run of a program or of the floor, started as an operator starts the
// program and measured from its start to its end, by quelmyr-run-measured
// (run_measured_main.cpp), so that neither the figures nor the start
// depend on the size of this process.
#pragma once

#include <string>
#include <vector>

struct Measured {
  double seconds = 0;     // wall time, from just before the start to the end
  double cpuSeconds = 0;  // user and system time
  long peakKiB = 0;       // peak resident memory
};

// Runs `command` (its path first) in `directory` by `runner`, the path of
// quelmyr-run-measured. Throws where it cannot be run or does not end with
// status 0.
Measured RunMeasured(const std::string& runner, const std::vector<std::string>& command,
                     const std::string& directory);
