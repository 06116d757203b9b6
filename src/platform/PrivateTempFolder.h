#pragma once
// A folder of the process's own under the system's temp folder ($TMPDIR), made new and readable by
// its owner alone, and removed with everything in it when the object goes: for files a command
// needs only while it runs (a scaled picture, downloaded covers).
#include <filesystem>

namespace sleevit {

class PrivateTempFolder {
public:
    // Raises Exception (err_temp_folder) with the cause when no folder can be made.
    PrivateTempFolder();
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace sleevit
