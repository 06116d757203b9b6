#include "platform/PrivateTempFolder.h"

#include <cstdlib>
#include <string>

#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {

PrivateTempFolder::PrivateTempFolder() {
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    // mkdtemp makes the folder new, with mode 0700: nothing planted can be in it.
    std::string pattern = (parent / "sleevit-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw Exception(Format(Msg::err_temp_folder, {ReadablePath(parent.string())}), LastSystemError());
    path_ = pattern;
}

PrivateTempFolder::~PrivateTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace sleevit
