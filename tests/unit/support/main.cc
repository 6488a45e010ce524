/*
 * Prepares the process before any test runs; the fixed umask keeps the permissions of created
 * files independent of the calling shell.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "os/signals.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  orvana::ignore_broken_pipes();
  ::umask(022);
  return RUN_ALL_TESTS();
}
