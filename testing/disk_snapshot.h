// What a run could change on disk, as text, so that a test can compare the
// state before the run with the state after it.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Kind, mode, owner, modification time, size and content (as a hash) of one
// entry (content and size of regular files only); "(missing)" when there is
// none.
std::string Describe(const std::string& path);

// Every entry below a directory, the directory itself included: one line
// each, its relative name and its description, sorted.
std::string DescribeTree(const std::string& root);

// A DescribeTree text with the times of its directories left out, which a
// temporary file made and removed again changes.
std::string WithoutDirectoryTimes(const std::string& tree);

// The names of all entries below a directory, directories with a "/",
// sorted.
std::vector<std::string> AllEntries(const std::string& root);

}  // namespace testing_support
