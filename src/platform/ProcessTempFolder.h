#pragma once
// A temp folder of this process's own inside a folder that several running programs share, so
// that two windows started at once never empty each other's files.
//
// The folder is named after the process id and belongs to whoever holds the lock on the file
// "<name>.lock" beside it. A running program holds its lock for as long as it lives; the system
// lets go of it when the program ends, however it ends. So a folder whose lock nobody holds was
// left by a program that has ended, and a new process that got the same id cannot be mistaken
// for its owner: it does not hold the old lock.
#include <filesystem>
#include <string>

#include "platform/FileDescriptor.h"

namespace sleevit {

class ProcessTempFolder {
public:
    // Removes the folders that ended programs left in `root`, then makes this process's folder
    // there (and the root when missing). Never fails: a folder that could not be made shows when
    // something is written into it. An empty root gives no folder.
    explicit ProcessTempFolder(std::filesystem::path root);
    // Removes the folder with everything in it.
    ~ProcessTempFolder();
    ProcessTempFolder(const ProcessTempFolder&) = delete;
    ProcessTempFolder& operator=(const ProcessTempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path root_;
    std::string name_;
    std::filesystem::path path_;
    // Held while the folder is ours; empty where the file system offers no locks.
    FileDescriptor lock_;
};

}  // namespace sleevit
