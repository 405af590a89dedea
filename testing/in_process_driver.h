// A driver run in-process in a scratch game directory, which is the current
// directory while the test lives, on the memory console, with the pending
// I/O result taken at the start and every injected fault removed at the
// end. A fixture of a driver's unit tests derives from it.
#pragma once

#include <string>

#include "fault_injector.h"
#include "in_process_run.h"
#include "io_result.h"
#include "memory_console.h"
#include "temp_dir.h"

namespace testing_support {

class InProcessDriver {
 protected:
  explicit InProcessDriver(void (*driver)()) : driver_(driver), inside_(game_.path()) { TakeIoResult(); }
  ~InProcessDriver() { faults::RemoveFaults(); }

  // Runs the driver with the keys typed; the exit status.
  int Run(const std::string& keys) {
    console_.Type(keys);
    return RunToTheEnd(driver_);
  }

  void (*driver_)();
  InProcessEnd end_;
  TempDir game_;
  ScopedCurrentDirectory inside_;
  MemoryConsole console_;
};

}  // namespace testing_support
