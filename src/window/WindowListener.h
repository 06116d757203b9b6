#pragma once
// What the window core tells the window about its changes. The core calls it on the thread that
// calls the core, and never from inside a view's own call into the core's getters.
#include <string>

#include "window/LastRun.h"
#include "window/WindowRows.h"

namespace sleevit {

enum class MessageKind {
    Information,  // the end of a run
    Warning,      // something failed or was refused
};

class WindowListener {
public:
    virtual ~WindowListener() = default;

    virtual void FileRowsChanged(const RowsChange& change) = 0;
    virtual void ResultRowsChanged(const RowsChange& change) = 0;
    virtual void ImageRowsChanged(const RowsChange& change) = 0;
    // Buttons, paging, the waiting panel, the progress of a run.
    virtual void ControlsChanged() = 0;
    // The chosen picture and the picture in the preview.
    virtual void PictureChanged() = 0;
    // The artist and album of the first listed file, for the search fields.
    virtual void SearchWordsRead(const std::string& artist, const std::string& album) = 0;
    virtual void ShowMessage(const std::string& text, MessageKind kind) = 0;
    // In same-folder mode: the folder of the files just added, for the folder tree.
    virtual void ShowFolder(const std::string& folder) = 0;
    // A run wrote files and kept their journal: Undo last run can now put them back.
    virtual void RunJournalled(const LastRun& /*run*/) {}
};

}  // namespace sleevit
