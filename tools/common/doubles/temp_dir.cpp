/*
 * Gives a test its own uniquely named folder under "scratch" beside the running program, or under
 * the current directory when the program's folder is unknown, and deletes the tree in the
 * destructor. All writers resolve their names through Path.
 */
#include "temp_dir.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "module/startup.hpp"
#include "platform/os.hpp"

namespace tessaline::test {

namespace fs = std::filesystem;

namespace {
std::string ProgramFolder() {
  std::string self = ModuleFileName(nullptr);
  std::string folder = DirectoryOf(self);
  return folder.empty() ? fs::current_path().string() : folder;
}
}  // namespace

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The counter keeps folders made by one process apart even when two constructions read the same
  // clock value.
  fs::path folder = fs::path(ProgramFolder()) / "scratch" /
                    ("t" + std::to_string(stamp % 1000000007) + "_" + std::to_string(counter++));
  fs::create_directories(folder);
  path_ = folder.make_preferred().string();
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor, which would end the process.
  std::error_code ignored;
  fs::remove_all(fs::path(path_), ignored);
}

std::string TempDir::Path(const std::string& relative) const {
  std::string result = path_;
  result += fs::path::preferred_separator == '\\' ? '\\' : '/';
  for (char c : relative) {
    result += (c == '/') ? static_cast<char>(fs::path::preferred_separator) : c;
  }
  return result;
}

void TempDir::MakeFolder(const std::string& relative) const {
  fs::create_directories(fs::path(Path(relative)));
}

void TempDir::Write(const std::string& relative, const std::string& content) const {
  fs::path file(Path(relative));
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << content;
}

void TempDir::Write(const std::string& relative, const std::vector<uint8_t>& content) const {
  Write(relative, std::string(content.begin(), content.end()));
}

void TempDir::WriteSparse(const std::string& relative, uint64_t size) const {
  // resize_file needs an existing file, so the empty write creates it and its folders first.
  Write(relative, std::string());
  fs::resize_file(fs::path(Path(relative)), size);
}

}  // namespace tessaline::test
