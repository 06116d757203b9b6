#pragma once
// What a run keeps of the files it changes, so that it can be undone: before a file is touched,
// the bytes its save will replace; after, the file as the save left it. The journal itself lives
// in library work; a run only calls it at these moments.
#include <cstddef>
#include <string>

#include "id3v2/PendingSave.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {

class RunJournal {
public:
    virtual ~RunJournal() = default;
    // Before `save` changes the file at `index` of the run (Write or Commit not yet made): keeps
    // what it will replace. Raises when it cannot; the file is then not saved.
    virtual void Keep(std::size_t index, const std::string& file, PendingSave& save) = 0;
    // Everything kept so far is on disk when this returns; raises when it cannot be made so, and
    // then no file kept since the last call is changed.
    virtual void MakeDurable() = 0;
    // The file at `index` holds its new version: how it looks now.
    virtual void Saved(std::size_t index, const FileIdentity& identity) = 0;
};

}  // namespace sleevit
