// Test fixtures on a TempDir of their own: one for the DOS file services, and
// one that is also the current directory for the length of the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace mivo::testing {

class DosTempDir : public ::testing::Test, public TempDir {};

class InTempDir : public ::testing::Test, public TempDir {
 protected:
  InTempDir() : old_(std::filesystem::current_path()) { std::filesystem::current_path(Root()); }
  ~InTempDir() override { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

}  // namespace mivo::testing
