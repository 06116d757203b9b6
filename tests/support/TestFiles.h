#pragma once
// Helpers for tests that work on files: a fresh temporary folder per test, byte I/O, and
// the shared tag corpus beside the repository.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sleevit::test {

using Bytes = std::vector<uint8_t>;

// A new empty folder under the system temp folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

Bytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Text(const std::string& text);
Bytes Zeros(size_t count);
// Deterministic pseudo-random bytes standing in for audio.
Bytes NoiseBytes(size_t count, uint32_t seed = 1);

// A path as the platform's UTF-16 file functions take it.
std::u16string Wide(const std::filesystem::path& path);

// The repository's root, and the shared corpus folder (empty path when missing): ../shared/corpus
// beside the repository, or the folder SLEEVIT_CORPUS_DIR names.
std::filesystem::path SourceDir();
std::filesystem::path CorpusDir();
std::vector<std::filesystem::path> CorpusFiles();

}  // namespace sleevit::test
