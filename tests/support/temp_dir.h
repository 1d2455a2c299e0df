// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes; with helpers to lay out files and read them
// back. The one way tests and fuzz targets make a directory of their own.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace mivo::testing {

class TempDir {
 public:
  // A new name of our own: create_directory says whether it was free.
  TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate = base / ("mivo-" + std::to_string(random() % 100000000));
      if (std::filesystem::create_directory(candidate)) {
        root_ = candidate;
        return;
      }
    }
    throw std::runtime_error("no temporary directory under " + base.string());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  // root/relative with "/" separators (host form).
  std::string Host(const std::string& relative) const { return (root_ / relative).string(); }
  // root\relative with "\" separators, as a DOS program writes it.
  std::string Dos(const std::string& relative) const {
    std::string path = Host(relative);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  void Put(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void MakeDir(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
  }
  std::string Get(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Every name in root/relative, sorted, dot names included.
  std::vector<std::string> Names(const std::string& relative = "") const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_ / relative))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace mivo::testing
