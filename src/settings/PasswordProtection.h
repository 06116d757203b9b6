#pragma once
// The proxy password in a form that only the same user can turn back into the password:
// a libsodium secret box under a random per-user key, kept in a file that only its owner
// may read, created on first use.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sleevit {

// "sleevit/key" in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config);
// empty when neither can be found.
std::filesystem::path DefaultKeyFilePath();

class PasswordProtection {
public:
    explicit PasswordProtection(std::filesystem::path keyFile);

    // Base64 of a version byte, the nonce and the box; nothing when no key can be read or
    // created (the caller then stores no password at all).
    std::optional<std::string> Protect(std::string_view password) const;
    // The password; nothing when the value is not Base64, not in this program's form, or
    // was made under another key.
    std::optional<std::string> Unprotect(std::string_view protectedValue) const;

    const std::filesystem::path& KeyFile() const { return keyFile_; }

private:
    std::filesystem::path keyFile_;
};

}  // namespace sleevit
