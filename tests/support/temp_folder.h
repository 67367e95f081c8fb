// A new, empty folder of its own under the system's temporary folder for a
// test, removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

class TempFolder {
  public:
    // The folder's name starts with `prefix`; the rest makes it unique.
    explicit TempFolder(const std::string& prefix = "tallisk-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // False when the folder could not be made (path() is empty then).
    bool valid() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    // The path of `name` in the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace test_support
