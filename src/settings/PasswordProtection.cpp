#include "settings/PasswordProtection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "platform/AppPaths.h"
#include "platform/Exceptions.h"
#include "platform/FileDescriptor.h"
#include "platform/ReplacementFile.h"

namespace sleevit {

namespace fs = std::filesystem;

namespace {

// First byte of every protected value, so that a later form can be told apart.
constexpr unsigned char kFormatVersion = 1;
constexpr size_t kHeaderBytes = 1 + crypto_secretbox_NONCEBYTES;
// The key file is for the user's eyes only, as its folder is.
constexpr mode_t kKeyFileMode = 0600;

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The key bytes, wiped when they are no longer needed.
struct SecretKey {
    std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes{};
    SecretKey() = default;
    SecretKey(const SecretKey&) = default;
    SecretKey& operator=(const SecretKey&) = default;
    ~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

std::optional<SecretKey> ReadKey(const fs::path& keyFile) {
    if (keyFile.empty()) return std::nullopt;
    FileDescriptor file(::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file) return std::nullopt;
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return std::nullopt;
    // A key that others were allowed to read is closed to them again before it is used.
    if ((info.st_mode & 077) != 0 && ::fchmod(file.Get(), kKeyFileMode) != 0) return std::nullopt;
    auto bytes = ReadToEnd(file.Get(), crypto_secretbox_KEYBYTES);
    if (!bytes) return std::nullopt;
    std::optional<SecretKey> key;
    if (bytes->size() == crypto_secretbox_KEYBYTES) {
        key.emplace();
        std::memcpy(key->bytes.data(), bytes->data(), key->bytes.size());
    }
    sodium_memzero(bytes->data(), bytes->size());
    return key;
}

// Writes a new random key beside its place and links it in, so that the key file is either
// missing or whole, and two copies of the program starting at once agree on one key.
std::optional<SecretKey> CreateKey(const fs::path& keyFile) {
    if (keyFile.empty()) return std::nullopt;
    CreatePrivateFolder(keyFile.parent_path());
    SecretKey key;
    crypto_secretbox_keygen(key.bytes.data());
    try {
        ReplacementFile file =
            ReplacementFile::Create(WidePath(keyFile.string()), {.NewFileMode = kKeyFileMode});
        file.OpenStream()->WriteBuffer(key.bytes);
        file.MakeDurable();
        if (file.CommitAsNew()) return key;
    } catch (const EStreamError&) {
        return std::nullopt;
    }
    return ReadKey(keyFile);
}

std::string ToBase64(std::string_view bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::optional<std::string> FromBase64(std::string_view text) {
    // Four characters carry three bytes; the few spare bytes cover any padding.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

}  // namespace

fs::path DefaultKeyFilePath() {
    const fs::path config = UserFoldersFromEnvironment().Config;
    return config.empty() ? fs::path{} : config / "sleevit" / "key";
}

PasswordProtection::PasswordProtection(fs::path keyFile) : keyFile_(std::move(keyFile)) {}

std::optional<std::string> PasswordProtection::Protect(std::string_view password) const {
    if (!SodiumReady()) return std::nullopt;
    auto key = ReadKey(keyFile_);
    if (!key) key = CreateKey(keyFile_);
    if (!key) return std::nullopt;
    std::string sealed(kHeaderBytes + crypto_secretbox_MACBYTES + password.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(sealed.data());
    bytes[0] = kFormatVersion;
    unsigned char* nonce = bytes + 1;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(bytes + kHeaderBytes, reinterpret_cast<const unsigned char*>(password.data()),
                          password.size(), nonce, key->bytes.data());
    return ToBase64(sealed);
}

std::optional<std::string> PasswordProtection::Unprotect(std::string_view protectedValue) const {
    if (protectedValue.empty() || !SodiumReady()) return std::nullopt;
    const auto sealed = FromBase64(protectedValue);
    if (!sealed || sealed->size() < kHeaderBytes + crypto_secretbox_MACBYTES ||
        static_cast<unsigned char>(sealed->front()) != kFormatVersion)
        return std::nullopt;
    const auto key = ReadKey(keyFile_);
    if (!key) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed->data());
    const size_t boxLength = sealed->size() - kHeaderBytes;
    std::string password(boxLength - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()), bytes + kHeaderBytes,
                                   boxLength, bytes + 1, key->bytes.data()) != 0)
        return std::nullopt;
    return password;
}

}  // namespace sleevit
