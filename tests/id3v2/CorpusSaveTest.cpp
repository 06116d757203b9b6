// Every file of the shared tag corpus is opened and saved unchanged; an independent reader
// (mutagen, through the oracle script) must find nothing lost in what was saved, and a
// file that is refused must keep its exact bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "id3v2/ID3v2Class.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "support/TestFiles.h"

extern char** environ;

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadFileBytes;

const char* const kPython = "/usr/bin/python3";

// Runs a program without a shell (paths in the corpus hold blanks and quotes); its
// output goes to `output`. Returns the exit code, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& args, const fs::path& output) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string ReadText(const fs::path& path) {
    const Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The oracle script lives beside the corpus, in ../shared/tools.
fs::path OracleScript() { return test::SourceDir().parent_path() / "shared" / "tools" / "id3oracle.py"; }

bool OracleAvailable(const fs::path& scratch) {
    return fs::exists(OracleScript()) &&
           RunProgram({kPython, "-c", "import mutagen"}, scratch / "probe.txt") == 0;
}

// Runs `id3oracle.py diff --strict ORIGINAL COPY` for every pair inside one interpreter
// (starting one per file would dominate the test's time). Each line of `pairs` holds
// original, copy and report path separated by tabs; the report file receives the diff's
// text, and the exit codes come back in order.
std::vector<int> OracleVerdicts(const fs::path& pairs, const fs::path& scratch) {
    const std::string driver = R"(
import contextlib, io, sys
sys.path.insert(0, sys.argv[1])
import id3oracle
for line in open(sys.argv[2], encoding='utf-8'):
    original, copy, report = line.rstrip('\n').split('\t')
    text = io.TextIOWrapper(io.BytesIO(), encoding='utf-8')
    with contextlib.redirect_stdout(text):
        verdict = id3oracle.main(['diff', '--strict', original, copy])
    text.flush()
    open(report, 'wb').write(text.buffer.getvalue())
    print(verdict, file=sys.__stdout__)
)";
    const fs::path verdicts = scratch / "verdicts.txt";
    EXPECT_EQ(
        RunProgram({kPython, "-c", driver, OracleScript().parent_path().string(), pairs.string()}, verdicts),
        0)
        << ReadText(verdicts);
    std::vector<int> codes;
    std::istringstream lines(ReadText(verdicts));
    for (int code; lines >> code;) codes.push_back(code);
    return codes;
}

// Differences the program's own rules make, each accepted for the one file it concerns.
struct AcceptedDifference {
    const char* file;
    const char* finding;  // part of the oracle's LOSS line
    const char* reason;
};
constexpr AcceptedDifference kAccepted[] = {
    {"beets/image_unknown_type.mp3", "type: 255 -> 0", "picture types above 20 are written as 0 (Other)"},
};

// The LOSS lines of an oracle report that no accepted difference of `file` explains.
std::vector<std::string> UnexplainedLosses(const std::string& file, const std::string& report) {
    std::vector<std::string> unexplained;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" LOSS]") == std::string::npos) continue;
        const bool accepted = std::any_of(std::begin(kAccepted), std::end(kAccepted), [&](const auto& a) {
            return file == a.file && line.find(a.finding) != std::string::npos;
        });
        if (!accepted) unexplained.push_back(line);
    }
    return unexplained;
}

struct SavedFile {
    std::string name;
    fs::path original, copy, report;
};

TEST(CorpusSave, EveryFileIsSavedWithoutLossOrRefusedUntouched) {
    const auto files = test::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "the shared tag corpus (../shared/corpus) is missing";
    test::TempDir dir;
    if (!OracleAvailable(dir.Path()))
        GTEST_SKIP()
            << "python3-mutagen or the oracle script is missing (scripts/install-deps.sh installs it)";

    std::vector<SavedFile> saved;
    std::ostringstream refused;
    for (size_t i = 0; i < files.size(); ++i) {
        const fs::path& original = files[i];
        const std::string name = fs::relative(original, test::CorpusDir()).string();
        SCOPED_TRACE(name);
        // One folder per file: files of the same stem must not meet at one temporary path.
        const fs::path folder = dir / std::to_string(i);
        fs::create_directory(folder);
        const fs::path copy = folder / original.filename();
        fs::copy_file(original, copy);
        const Bytes before = ReadFileBytes(copy);
        try {
            TID3v2Class tag(Utf8ToUtf16(copy.string()));
            ASSERT_TRUE(tag.Save());
        } catch (const Exception& error) {
            refused << "  " << name << ": " << error.Message() << "\n";
            EXPECT_FALSE(error.Message().empty());
            EXPECT_EQ(ReadFileBytes(copy), before) << "a refused file must keep its bytes";
            continue;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
            << "no temporary file may stay behind";
        saved.push_back({name, original, copy, folder / "oracle.txt"});
    }

    std::ofstream pairs(dir / "pairs.txt");
    for (const auto& file : saved)
        pairs << file.original.string() << '\t' << file.copy.string() << '\t' << file.report.string() << '\n';
    pairs.close();
    const std::vector<int> verdicts = OracleVerdicts(dir / "pairs.txt", dir.Path());
    ASSERT_EQ(verdicts.size(), saved.size());
    std::ostringstream savedList;
    for (size_t i = 0; i < saved.size(); ++i) {
        savedList << "  " << saved[i].name << "\n";
        const std::string report = ReadText(saved[i].report);
        EXPECT_TRUE(verdicts[i] == 0 ||
                    (verdicts[i] == 1 && UnexplainedLosses(saved[i].name, report).empty()))
            << saved[i].name << "\n"
            << report;
    }
    std::cout << "Saved:\n" << savedList.str() << "Refused:\n" << refused.str();
}

}  // namespace
}  // namespace sleevit
