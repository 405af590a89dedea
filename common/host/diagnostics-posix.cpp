/*
 * Tells whether standard output and standard error are one terminal, by comparing device numbers.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics.h"

namespace host {

bool DiagnosticsShareTheScreen() {
  if (!isatty(STDOUT_FILENO) || !isatty(STDERR_FILENO)) return false;
  struct stat out;
  struct stat err;
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  // st_rdev identifies the terminal itself; st_dev would only name the file system holding its
  // node.
  return out.st_rdev == err.st_rdev;
}

}  // namespace host
