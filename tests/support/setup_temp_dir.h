// A fresh empty directory made the current one for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace mivo::testing {

// Gives each test a new directory as the current one, so the bare names passed to WriteFile and
// ReadFile resolve there, while Names lists it through the stored path.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("mivo-setup-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directory(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Step out first, since some systems refuse to remove the current directory.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    // Binary mode keeps CR LF and 1Ah as given; the temporary stream closes as the statement ends,
    // so a following ReadFile sees the bytes.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names in the directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    // directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path old_;
};

}  // namespace mivo::testing
