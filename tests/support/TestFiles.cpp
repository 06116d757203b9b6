/*
 * Gives the tests their files: a temporary folder that goes away with its object, whole-file reads
 * and writes that throw on failure, small builders for byte strings, and the lookup of an optional
 * corpus of sample files.
 */
#include "support/TestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/UnicodeFileUtils.h"

namespace sleevit::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "sleevit-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern, which is why path_ is set only
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overloads report failures here, as throwing from a destructor would end the
    // program.
    std::error_code error;
    // Tests make folders read-only to provoke failures; give the rights back first.
    for (auto it = fs::recursive_directory_iterator(path_, error); !error && it != fs::end(it);
         it.increment(error))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

Bytes ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Zeros(size_t count) { return Bytes(count, 0); }

Bytes NoiseBytes(size_t count, uint32_t seed) {
    std::mt19937 engine(seed);
    Bytes out(count);
    // Keeps the low eight bits of each number; the same seed gives the same bytes on each run.
    std::generate(out.begin(), out.end(), [&] { return static_cast<uint8_t>(engine()); });
    return out;
}

std::u16string Wide(const fs::path& path) { return WidePath(path.string()); }

fs::path SourceDir() {
    if (const char* dir = std::getenv("SLEEVIT_SOURCE_DIR")) return dir;
    return fs::current_path();
}

fs::path CorpusDir() {
    // A checkout elsewhere (a second working tree, say) names the corpus folder in the environment.
    const char* named = std::getenv("SLEEVIT_CORPUS_DIR");
    // With the source in /work/sleevit the default is /work/shared/corpus.
    const fs::path dir = named ? fs::path(named) : SourceDir().parent_path() / "shared" / "corpus";
    // An empty path tells callers that there is no corpus.
    return fs::is_directory(dir) ? dir : fs::path{};
}

std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    const fs::path dir = CorpusDir();
    // Iterating over an empty path would throw.
    if (dir.empty()) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const auto ext = entry.path().extension();
        // The comparison is exact, so a file ending in .MP3 is left out.
        if (entry.is_regular_file() && (ext == ".mp3" || ext == ".id3")) files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace sleevit::test
