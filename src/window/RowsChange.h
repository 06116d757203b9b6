#pragma once
// How a change of a list's rows is told to the views that show them.
#include <cstddef>

namespace sleevit {

// Which rows of a list changed, so that a view redraws only those.
struct RowsChange {
    enum class Kind {
        Reset,     // every row may have changed, and their number too
        Inserted,  // Count rows appeared at First
        Removed,   // Count rows from First on are gone
        Changed,   // the rows First to First + Count - 1 show something new
    };
    Kind What = Kind::Reset;
    std::size_t First = 0;
    std::size_t Count = 0;
};

}  // namespace sleevit
