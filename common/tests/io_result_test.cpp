#include "io_result.h"
#include "program_end.h"

#include <gtest/gtest.h>

#include <string_view>

#include "console.h"
#include "memory_console.h"

namespace {

TEST(IoResult, TakeReturnsThePendingCodeOnce) {
  TakeIoResult();
  SetIoFailure(2);
  SetIoFailure(0);  // not a failure: leaves the pending code alone
  EXPECT_EQ(TakeIoResult(), 2);
  EXPECT_EQ(TakeIoResult(), 0);
}

TEST(IoResult, CheckWithNothingPendingLetsTheProgramGoOn) {
  testing_support::MemoryConsole console;
  TakeIoResult();
  CheckIo();  // would end the test's process with a report
  EXPECT_TRUE(console.Reports().empty());
  EXPECT_EQ(TakeIoResult(), 0);
}

TEST(IoResultDeathTest, CheckEndsWithTheRunTimeErrorReport) {
  struct Case {
    int code;
    const char* shown;
  } cases[] = {{2, "Runtime error 002 at "}, {101, "Runtime error 101 at "}, {201, "Runtime error 201 at "}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          StartConsole();
          SetIoFailure(c.code);
          CheckIo();
        },
        testing::ExitedWithCode(c.code),
        // The report goes to the standard output; the death test reads
        // standard error, so only the exit status is checked here.
        "");
  }
}

TEST(IoResult, ReportLineHasTheCodeAndAStablePlace) {
  testing_support::MemoryConsole console;
  const auto here = SourceLocation::current();
  const std::string place = ErrorPlace(here);
  EXPECT_EQ(place, ErrorPlace(here)) << "the same place every time";
  ASSERT_EQ(place.size(), 9u);
  EXPECT_EQ(place[4], ':');
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 7, 8}) {
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(place[i])) && !std::islower(place[i])) << place;
  }
  const auto elsewhere = SourceLocation::current();
  EXPECT_NE(ErrorPlace(elsewhere), place) << "another call gives another place";
}

// Takes its place as CheckIo, RunError and TakeHeapBlock do.
SourceLocation CalledFrom(SourceLocation where = SourceLocation::current()) { return where; }

TEST(IoResult, DefaultPlaceIsWhereTheCallStands) {
  const SourceLocation first = CalledFrom();
  const unsigned firstLine = __LINE__ - 1;
  const SourceLocation second = CalledFrom();
  EXPECT_EQ(first.line(), firstLine);
  EXPECT_EQ(second.line(), firstLine + 2);
  EXPECT_TRUE(std::string_view(first.file_name()).ends_with("io_result_test.cpp")) << first.file_name();
  EXPECT_NE(ErrorPlace(first), ErrorPlace(second));
}

TEST(IoResultDeathTest, ReportIsWrittenUncolouredToStandardOutput) {
  // Through a pipe with forced colours: the colour is reset before the line.
  EXPECT_EXIT(
      {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the death test's child has one thread
        setenv("CLICOLOR_FORCE", "1", 1);
        StartConsole();
        SetForeground(12);
        ConsoleWrite("before");
        // Standard output goes to standard error so that the death test sees it.
        dup2(2, 1);
        SetIoFailure(5);
        CheckIo();
      },
      testing::ExitedWithCode(5), "\x1b\\[0mRuntime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.");
}

TEST(IoResultDeathTest, HeapBlockThatCannotBeHadEndsWith203) {
  EXPECT_EXIT(
      {
        StartConsole();
        TakeHeapBlock(static_cast<std::size_t>(-1) / 2);
      },
      testing::ExitedWithCode(203), "");
}

}  // namespace
