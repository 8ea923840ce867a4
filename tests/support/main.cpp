// The main of every test program. Each test runs in a process of its own
// and, here, in a temporary working directory of its own, so what the code
// under test writes beside it (error.log, the adapter library's logs) lands
// there and goes with it, never in the build tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/io.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string directory = qortest::makeTempDirectory("qortest");
  if (chdir(directory.c_str()) != 0) {
    std::perror(directory.c_str());
    return 1;
  }
  int result = RUN_ALL_TESTS();
  // The directory goes while it is still the working one: a file written
  // later, at exit, has nowhere to land.
  qortest::removeTree(directory);
  return result;
}
