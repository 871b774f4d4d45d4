/*
 * Gives each test its own folder on disk: the constructor creates it under a unique name or
 * throws, and the destructor deletes the tree. Since the destructor must not throw, its errors go
 * into a code that nobody reads.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace vistest {

// A fresh folder below the system's temporary folder, removed with everything in it, even
// where a test took away the owner's rights.
class VISTemporaryFolder {
 public:
  explicit VISTemporaryFolder(const std::string& prefix = "vis-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable,
    // null-terminated copy of the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buffer.data();
  }
  ~VISTemporaryFolder() {
    std::error_code ignored;
    // The iterator names a folder before it enters it, so the rights added in the loop body are in
    // place when increment() descends.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         !ignored && it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
      }
    }
    // The loop may have ended on an error; the steps below run regardless.
    ignored.clear();
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    // Deleting an entry needs write and search rights on its folder, hence the pass above.
    std::filesystem::remove_all(path_, ignored);
  }
  VISTemporaryFolder(const VISTemporaryFolder&) = delete;
  VISTemporaryFolder& operator=(const VISTemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vistest
