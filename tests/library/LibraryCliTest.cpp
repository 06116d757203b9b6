// sleevit-cli's library commands and undo, run as a user runs them, from a portable copy of the
// program (so its journals are its own) against stand-ins of the online services.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <random>

#include "cli/CliRunner.h"
#include "embed/Programs.h"
#include "library/FillStandIn.h"
#include "library/LibraryFiles.h"
#include "platform/AppPaths.h"
#include "reliability/CliProcess.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The collection's files and their bytes. A run killed in the middle may leave the temporary
// file of a save behind, which the next save of that file removes; it is no file of the collection.
std::map<fs::path, Bytes> Snapshot(const fs::path& root) {
    std::map<fs::path, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() != ".$$$")
            files[entry.path()] = ReadFileBytes(entry.path());
    return files;
}

class LibraryCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standIn.Ready()) GTEST_SKIP() << "the recorded answers in ../shared/corpus/online are missing";
        // A portable copy: its settings and journals live beside it, apart from other tests'.
        fs::create_directories(dir / "bin");
        for (const char* name : {"sleevit-cli", "sleevit-cli-library.so", "sleevit-cli-search.so"})
            fs::copy_file(AppDir() / name, dir / "bin" / name);
        program = (dir / "bin" / "sleevit-cli").string();
        standIn.WriteSettings(dir / "bin" / "sleevit-cli.ini");
        MakeCollection(dir / "music");
        before = Snapshot(dir / "music");
    }

    CliResult Run(const std::vector<std::string>& args) { return RunCli(args, dir, "", program); }

    json Fill(std::vector<std::string> more = {}) {
        std::vector<std::string> args{"library", "fill", "--json"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back((dir / "music").string());
        const CliResult result = Run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return json::parse(result.out);
    }

    FillStandIn standIn;
    TempDir dir;
    std::string program;
    std::map<fs::path, Bytes> before;
};

TEST_F(LibraryCli, ScanListsEveryAlbumWithItsStateAndCovers) {
    const CliResult result = Run({"library", "scan", "--json", (dir / "music").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json scan = json::parse(result.out);
    ASSERT_EQ(scan["albums"].size(), 5u);
    const json& folder = scan["albums"][2];
    EXPECT_EQ(folder["album"], "Say You Will");
    EXPECT_EQ(folder["artist"], "Fleetwood Mac");
    EXPECT_EQ(folder["state"], "folder-only");
    EXPECT_EQ(folder["files"].size(), 2u);
    ASSERT_EQ(folder["covers"].size(), 1u);
    EXPECT_EQ(folder["covers"][0]["source"], "folder");
    EXPECT_EQ(folder["covers"][0]["width"], 600);
    EXPECT_EQ(folder["covers"][0]["in_files"], 0);
    EXPECT_EQ(scan["summary"]["albums"], 5);
    EXPECT_EQ(scan["summary"]["files"], 9);
    EXPECT_EQ(scan["summary"]["by_state"]["missing"], 3);
    EXPECT_EQ(scan["summary"]["by_state"]["ok"], 1);

    const CliResult text = Run({"library", "scan", (dir / "music").string()});
    EXPECT_NE(text.out.find("folder-only      Fleetwood Mac - Say You Will  (2 files, "), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("5 albums, 9 files: 1 ok, 3 missing, 1 folder-only"), std::string::npos)
        << text.out;
}

TEST_F(LibraryCli, AFillCanBeDryRunDoneOnceAndUndoneByteForByte) {
    const json plan = Fill({"--dry-run"});
    EXPECT_TRUE(Snapshot(dir / "music") == before) << "a dry run writes nothing";
    std::map<std::string, json> albums;
    for (const json& album : plan["albums"]) albums[album["album"]] = album;
    EXPECT_EQ(albums["Tusk"]["action"], "fill");
    EXPECT_EQ(albums["Tusk"]["chosen"]["source"], "coverartarchive");
    EXPECT_EQ(albums["Rumours"]["chosen"]["why"].get<std::string>().substr(0, 10), "agreed by ");
    EXPECT_EQ(albums["Say You Will"]["chosen"]["source"], "folder");
    EXPECT_EQ(albums["Mirage"]["action"], "unsure");
    EXPECT_FALSE(albums["Mirage"].contains("chosen"));
    EXPECT_FALSE(albums["Mirage"]["candidates"].empty());
    EXPECT_EQ(albums["Tango in the Night"]["action"], "skip");

    const json filled = Fill();
    EXPECT_EQ(filled["summary"]["files_written"], 7);
    // The oracle sees every frame the files had, and the new front cover.
    const fs::path oracle = SourceDir().parent_path() / "shared" / "tools" / "id3oracle.py";
    if (fs::exists(oracle) && Available({"python3", "-c", "import mutagen"})) {
        for (const auto& [file, bytes] : before) {
            if (file.extension() != ".mp3") continue;
            WriteFileBytes(dir / "before.mp3", bytes);
            const ProgramResult diff = RunProgram(
                {"python3", oracle.string(), "diff", (dir / "before.mp3").string(), file.string()});
            EXPECT_EQ(diff.ExitCode, 0) << file << "\n" << diff.Output;
        }
    }
    EXPECT_EQ(ReadFileBytes(dir / "music/Fleetwood Mac/Mirage/01.mp3"),
              before.at(dir / "music/Fleetwood Mac/Mirage/01.mp3"));

    const auto afterFill = Snapshot(dir / "music");
    EXPECT_EQ(Fill()["summary"]["files_written"], 0) << "a second run writes nothing";
    EXPECT_TRUE(Snapshot(dir / "music") == afterFill);

    const CliResult undo = Run({"undo", "--last", "--json"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_EQ(json::parse(undo.out)["summary"]["written"], 7);
    EXPECT_TRUE(Snapshot(dir / "music") == before) << "undo --last must give back every file byte for byte";
    // The undo was a run of its own: undone in turn, the fill is back.
    ASSERT_EQ(Run({"undo", "--last"}).exitCode, 0);
    EXPECT_TRUE(Snapshot(dir / "music") == afterFill);

    const CliResult list = Run({"undo", "--list", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const json journals = json::parse(list.out);
    ASSERT_EQ(journals.size(), 3u);  // newest first: undo, undo, library fill
    EXPECT_EQ(journals[2]["command"], "library fill");
    EXPECT_EQ(journals[0]["command"], "undo");
}

// repair keeps a journal like every writing command: undo --last gives the file back, and a
// repair without a journal leaves none to undo.
TEST_F(LibraryCli, ARepairIsUndoneByteForByte) {
    Track track;
    track.artist = "Artist";
    track.album = "Album";
    track.frontCover = ProgressiveJpeg(600, 600, 3);
    const fs::path file = dir / "repair" / "01.mp3";
    WriteMp3(file, track);
    const Bytes original = ReadFileBytes(file);

    const CliResult repaired = Run({"repair", file.string()});
    ASSERT_EQ(repaired.exitCode, 0) << repaired.err;
    EXPECT_NE(repaired.out.find("progressive-jpeg"), std::string::npos) << repaired.out;
    ASSERT_NE(ReadFileBytes(file), original);
    const CliResult undo = Run({"undo", "--last"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(ReadFileBytes(file), original);

    const size_t journals = json::parse(Run({"undo", "--list", "--json"}).out).size();
    ASSERT_EQ(Run({"repair", "--no-journal", file.string()}).exitCode, 0);
    EXPECT_EQ(json::parse(Run({"undo", "--list", "--json"}).out).size(), journals);
}

// Killed at moments spread over a fill (chunks of two files, so several chunks per run), the
// run's journal still undoes every file it changed.
TEST_F(LibraryCli, AFillKilledAnywhereIsUndoneByteForByte) {
    const std::array<std::string, 5> steps{"write", "flush", "replace", "flushfolder", "report"};
    std::mt19937 random(26);
    for (int kill = 0; kill < 6; ++kill) {
        const std::string seam = "chunk=2 stop=" + steps[kill % steps.size()] + ":" +
                                 std::to_string(std::uniform_int_distribution<int>(0, 6)(random));
        SCOPED_TRACE(seam);
        {
            CliProcess process({"library", "fill", (dir / "music").string()}, dir / "err.txt", std::nullopt,
                               seam, program);
            if (process.WaitUntilStopped()) {
                process.Kill();
                EXPECT_TRUE(process.Wait().killed);
            }
        }
        const CliResult undo = Run({"undo", "--last"});
        EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
        ASSERT_TRUE(Snapshot(dir / "music") == before) << undo.out;
    }
}

}  // namespace
}  // namespace sleevit::test
