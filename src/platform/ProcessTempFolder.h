#pragma once
// The window's temp folder: a folder of its own inside a root that every window of the user
// shares, so that two windows started at once never empty each other's files.
//
// Only what a window of this program made is ever removed there. A window's folder is named
// "sleevit-<process id>" (or "sleevit-<process id>-<n>") and holds a mark file that the window
// created new; the window holds a lock on the folder for as long as it lives, and the system lets
// go of it when the window ends, however it ends. A folder with that name, the mark, both of this
// user and no lock held is a leftover of an ended window; nothing else in the root is touched.
//
// The root and every folder the program makes on the way to it are opened without following a
// link, and a root that belongs to another user or that others may write to is not used: then the
// window takes a private folder under $TMPDIR instead, and Notice() says so.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/AppPaths.h"
#include "platform/TempFolder.h"

namespace sleevit {

class ProcessTempFolder {
public:
    // Removes the leftovers of ended windows from the root, then makes this window's folder there,
    // or else a private one. Never fails: without any folder, Path() is empty.
    explicit ProcessTempFolder(const TempRoot& root);

    // The folder's path; empty when there is none.
    const std::filesystem::path& Path() const;
    // The folder, open for work relative to it; -1 when there is none.
    int Descriptor() const;
    // Why the folder is not in the root and where the files go instead, for the user to read
    // once, in the messages' language at the time; empty when the folder is in the root.
    std::string Notice() const;

private:
    std::optional<TempFolder> folder_;
    bool inRoot_ = false;
    // The folder on the way to the root that could not be used, and why.
    std::filesystem::path atFault_;
    std::error_code cause_;
    // Why no private folder could be made either.
    std::string privateFailure_;
};

}  // namespace sleevit
