// A fresh temporary directory made the current one for a test, so files a
// sheet names can be short relative names; the old directory comes back and
// the temporary one goes (with its files) when the object does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mg::test {

class ScratchDir {
 public:
  ScratchDir() {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) previous_ = cwd;
    std::string pattern = (std::filesystem::temp_directory_path() / "mg-files-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
    EXPECT_FALSE(path_.empty()) << "no temporary directory";
    if (!path_.empty()) {
      EXPECT_EQ(chdir(path_.c_str()), 0);
    }
  }
  ~ScratchDir() {
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cwd not restored";
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes a file in the directory (relative names are inside it).
  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    EXPECT_TRUE(out.good()) << name;
  }
  static void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    Write(name, std::string(bytes.begin(), bytes.end()));
  }

 private:
  std::string previous_;
  std::string path_;
};

}  // namespace mg::test
