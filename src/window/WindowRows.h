#pragma once
// The rows of the window's three lists as the window core keeps them, and how a change of rows
// is told to the views.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "imaging/Bitmap32.h"
#include "window/FileCovers.h"
#include "window/RowsChange.h"

namespace sleevit {

enum class FileState {
    Waiting,   // listed, or not yet reached by the run
    Finished,  // written by the run
    Failed,    // the run could not write it
    Skipped,   // left as it was: it has a cover already and only files without one were asked for
};

struct FileRow {
    // Tells the row apart from every other row of the list, also after rows before it went.
    uint64_t Id = 0;
    // The full path in the system code page, exactly as it was given.
    std::string Path;
    FileState State = FileState::Waiting;
    // The status word in the language loaded when the state was set; it keeps that language.
    std::string StatusText;
    // Why the run could not write it.
    std::string Error;
    // The front cover the file holds.
    CoverCell Cover;
    // Why the run left it as it was, or what the user should know about the tag it wrote.
    std::string Note;
};

struct ResultRow {
    std::string Title;
    std::string EAN;
    // The downloaded cover; empty when it could not be downloaded.
    std::filesystem::path CoverPath;
    // Why the cover could not be downloaded; empty when it was.
    std::string CoverError;
    // The downloaded cover as the Cover column shows it; empty when it could not be decoded.
    PreviewPicture Cover;
};

}  // namespace sleevit
