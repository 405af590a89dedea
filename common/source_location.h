// Where a call was made, for the place in the run-time error report: the
// standard library's std::source_location where it has one, else a stand-in
// with the same interface made of the compiler's older builtins. (clang 14
// with the GCC 12 standard library finds <source_location> but lacks the
// builtin that its std::source_location needs, so the header defines none.)
#pragma once

#if __has_include(<source_location>)
#include <source_location>
#endif

#if defined(__cpp_lib_source_location)

using SourceLocation = std::source_location;

#else

class SourceLocation {
 public:
  // As a default argument, the place of the call that uses the default.
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) noexcept {
    SourceLocation where;
    where.file_ = file;
    where.function_ = function;
    where.line_ = line;
    where.column_ = column;
    return where;
  }

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};

#endif
