// pf::net::testing::passesInOwnProcess: for a test about a library the
// process opens once (libcurl, SDL), named by the environment: the test runs
// again in a child process of its own with that variable set.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace pf::net::testing {

// True in the child that passesInOwnProcess started for `variable`.
inline bool inOwnProcess(const char* variable) { return std::getenv(variable) != nullptr; }

// Runs the current test again in a child with `variable`=`value`; passes when
// it passed there, else fails with what the child printed.
inline ::testing::AssertionResult passesInOwnProcess(const char* variable, const std::string& value) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX ") + variable + "='" +
                              value + "' '" + self + "' --gtest_filter=" + test->test_suite_name() + "." +
                              test->name() + " 2>&1";
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return ::testing::AssertionFailure() << "cannot start " << command;
  std::string output;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
  const int status = ::pclose(child);
  if (status != 0 || output.find("[  PASSED  ] 1 test") == std::string::npos) {
    return ::testing::AssertionFailure() << "in its own process (status " << status << "):\n" << output;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace pf::net::testing
