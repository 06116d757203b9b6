// End to end over the shared tag corpus: every file receives a front cover through
// Ttagimager, a second copy loses all its pictures, and independent readers (the
// metadata oracle and mutagen, ffprobe, TagLib through kid3-cli) check the results.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "embed/Programs.h"
#include "embed/TagImager.h"
#include "embed/TestPicture.h"
#include "platform/Exceptions.h"

namespace sleevit {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";
// ffprobe runs at a time.
constexpr size_t kParallelProbes = 4;

// Differences from the original that the program's own rules require, by corpus file.
struct AcceptedLoss {
    const char* File;
    const char* Kind;      // "added" or "removed" for the oracle, "ffprobe" for ffprobe's view
    const char* Category;  // the oracle's loss category; what ffprobe sees
    const char* Reason;
};
constexpr AcceptedLoss kAcceptedLosses[] = {
    {"beets/image.mp3", "removed", "unreadable", "its tag held nothing but pictures, so no tag is left"},
    {"beets/image_unknown_type.mp3", "removed", "unreadable",
     "its tag held nothing but pictures, so no tag is left"},
    {"taglib/duplicate_id3v2.mp3", "ffprobe", "front covers",
     "a second ID3v2 tag follows the first and stays as it is; ffmpeg reads its front cover too, "
     "mutagen and TagLib ignore it"},
};

std::string AcceptedCategories(const std::string& file, const std::string& kind) {
    std::string categories;
    for (const auto& accepted : kAcceptedLosses)
        if (file == accepted.File && kind == accepted.Kind)
            categories += std::string(accepted.Category) + ",";
    return categories.empty() ? "-" : categories;
}

struct CorpusCase {
    fs::path Original;
    std::string Name;      // as the corpus names it, for messages
    std::string CopyName;  // plain ASCII, so that kid3-cli's commands need no quoting
    bool Added = false;
    bool Removed = false;
};

struct ExpectedRefusal {
    std::string Name;
    std::string Message;
    bool MessageNamesTheFile = false;
    bool BytesKept = false;
};

// The embedder's run over the corpus, done once for all tests of the suite: copies in
// "originals", "added" (a front cover added) and "removed" (all pictures removed).
struct CorpusRun {
    TempDir Dir;
    fs::path Picture = Dir / "cover.jpg";
    std::vector<CorpusCase> Cases;
    std::vector<ExpectedRefusal> Refusals;
    std::vector<std::string> OtherErrors;

    fs::path Copy(const char* kind, const CorpusCase& c) const { return Dir / kind / c.CopyName; }

    void Embed(const CorpusCase& c, bool add) {
        const fs::path copy = Copy(add ? "added" : "removed", c);
        fs::copy_file(c.Original, copy);
        Ttagimager imager;
        try {
            imager.OpenFile(copy.string());
            if (add)
                imager.AddPicture(Picture.string(), 3);
            else
                imager.RemoveAllPictures();
            (add ? Cases.back().Added : Cases.back().Removed) = true;
        } catch (const Exception& e) {
            Refusals.push_back({c.Name + (add ? " (add)" : " (remove)"), e.Message(),
                                e.Message().find(copy.string()) != std::string::npos,
                                ReadFileBytes(copy) == ReadFileBytes(c.Original)});
        } catch (const std::exception& e) {
            OtherErrors.push_back(c.Name + ": " + e.what());
        }
    }

    CorpusRun() {
        WriteFileBytes(Picture, TestJpeg());
        for (const char* kind : {"originals", "added", "removed"}) fs::create_directories(Dir / kind);
        for (const auto& original : CorpusFiles()) {
            Cases.push_back({original, fs::relative(original, CorpusDir()).string(),
                             "f" + std::to_string(Cases.size()) + ".mp3"});
            fs::copy_file(original, Copy("originals", Cases.back()));
            Embed(Cases.back(), true);
            Embed(Cases.back(), false);
        }
    }
};

class TagImagerCorpus : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!CorpusFiles().empty()) run_ = std::make_unique<CorpusRun>();
    }
    static void TearDownTestSuite() { run_.reset(); }
    void SetUp() override {
        if (!run_) GTEST_SKIP() << "the shared tag corpus (../shared/corpus) is missing";
    }
    static std::unique_ptr<CorpusRun> run_;
};
std::unique_ptr<CorpusRun> TagImagerCorpus::run_;

TEST_F(TagImagerCorpus, RefusedFilesKeepTheirBytesAndTheErrorNamesThem) {
    EXPECT_TRUE(run_->OtherErrors.empty()) << testing::PrintToString(run_->OtherErrors);
    for (const auto& refusal : run_->Refusals) {
        std::cout << "refused: " << refusal.Name << ": " << refusal.Message << "\n";
        EXPECT_TRUE(refusal.BytesKept) << refusal.Name;
        EXPECT_TRUE(refusal.MessageNamesTheFile) << refusal.Name << ": " << refusal.Message;
    }
}

TEST_F(TagImagerCorpus, TheOracleFindsNothingLostAndMutagenReadsTheNewFrontCover) {
    if (!Available({kPython, "-c", "import mutagen"})) GTEST_SKIP() << "python3-mutagen is missing";
    const fs::path oracle = CorpusDir().parent_path() / "tools" / "id3oracle.py";
    const fs::path checker = SourceDir() / "tests" / "embed" / "check_embedded.py";
    const fs::path manifest = run_->Dir / "manifest.tsv";
    std::vector<std::string> checked;
    {
        std::ofstream out(manifest);
        for (const auto& c : run_->Cases) {
            for (const auto& [done, kind] : {std::pair{c.Added, "added"}, std::pair{c.Removed, "removed"}}) {
                if (!done) continue;
                out << kind << '\t' << c.Original.string() << '\t' << run_->Copy(kind, c).string() << '\t'
                    << AcceptedCategories(c.Name, kind) << '\n';
                checked.push_back(c.Name + " (" + kind + ")");
            }
        }
    }
    const auto result =
        RunProgram({kPython, checker.string(), oracle.string(), run_->Picture.string(), manifest.string()});
    ASSERT_EQ(result.ExitCode, 0) << result.Output;
    const auto verdicts = Lines(result.Output);
    ASSERT_EQ(verdicts.size(), checked.size()) << result.Output;
    for (size_t i = 0; i < checked.size(); ++i) EXPECT_EQ(verdicts[i], "OK") << checked[i];
}

// ffprobe's view of a result: exactly one attached picture is a front cover, our 16 x 16
// JPEG; files with an accepted exception may have more front covers besides ours.
std::string FfprobeProblem(const ProgramResult& probe, const std::string& name) {
    if (probe.ExitCode != 0) return "ffprobe failed: " + probe.Output;
    int fronts = 0, ours = 0;
    std::string stream;
    for (const auto& line : Lines(probe.Output)) {
        if (line != "[/STREAM]") {
            stream += line + "\n";
            continue;
        }
        const auto has = [&](const char* entry) { return stream.find(entry) != std::string::npos; };
        if (has("DISPOSITION:attached_pic=1\n") && has("TAG:comment=Cover (front)\n")) {
            ++fronts;
            ours += has("codec_name=mjpeg\n") && has("width=16\n") && has("height=16\n");
        }
        stream.clear();
    }
    const bool moreFrontsAccepted = AcceptedCategories(name, "ffprobe") != "-";
    if (ours == 1 && (fronts == 1 || moreFrontsAccepted)) return "";
    return "front covers: " + std::to_string(fronts) + ", ours among them: " + std::to_string(ours) + "\n" +
           probe.Output;
}

TEST_F(TagImagerCorpus, FfprobeReadsTheNewFrontCover) {
    if (!Available({"ffprobe", "-version"})) GTEST_SKIP() << "ffprobe (Debian package ffmpeg) is missing";
    std::vector<const CorpusCase*> probed;
    std::vector<CommandLine> probes;
    for (const auto& c : run_->Cases) {
        if (!c.Added) continue;
        probed.push_back(&c);
        probes.push_back({"ffprobe", "-v", "error", "-show_streams", run_->Copy("added", c).string()});
    }
    // ffprobe's start-up dominates; a few at a time keep the test short.
    const auto results = RunPrograms(probes, {}, kParallelProbes);
    for (size_t i = 0; i < probed.size(); ++i) {
        const std::string problem = FfprobeProblem(results[i], probed[i]->Name);
        // A bare tag without audio is no input to ffprobe, before or after.
        if (problem.empty() ||
            RunProgram({"ffprobe", "-v", "error", probed[i]->Original.string()}).ExitCode != 0)
            continue;
        ADD_FAILURE() << probed[i]->Name << ": " << problem;
    }
}

// Appends kid3-cli commands that select `file` alone (commands work on a selection) and run `command`.
void AddKid3Command(std::vector<std::string>& args, const std::string& file, const std::string& command) {
    for (const std::string& c : {std::string("select none"), "select '" + file + "'", command}) {
        args.push_back("-c");
        args.push_back(c);
    }
}

struct Kid3Listing {
    bool HasID3v2 = false;
    std::vector<std::string> Pictures;  // kinds in tag order, such as "Cover (front)"; "" for Other
};

// kid3-cli's "get" of each file in `folder`, by file name.
std::map<std::string, Kid3Listing> Kid3Listings(const fs::path& folder, const std::vector<std::string>& files,
                                                const std::vector<std::string>& env) {
    std::vector<std::string> args = {"kid3-cli"};
    for (const auto& file : files) AddKid3Command(args, file, "get");
    args.push_back(folder.string());
    std::map<std::string, Kid3Listing> listings;
    Kid3Listing* current = nullptr;
    bool inID3v2 = false;
    for (const auto& line : Lines(RunProgram(args, env).Output)) {
        if (line.rfind("  Name: ", 0) == 0) {
            current = &listings[line.substr(8)];
            inID3v2 = false;
        }
        if (!current) continue;
        if (line.rfind("Tag ", 0) == 0) inID3v2 = line.rfind("Tag 2: ID3v2", 0) == 0;
        current->HasID3v2 |= inID3v2;
        if (!inID3v2 || line.rfind("  Picture", 0) != 0) continue;
        const std::string rest = line.substr(9);
        current->Pictures.push_back(rest.rfind(": ", 0) == 0 ? rest.substr(2, rest.find("  ", 2) - 2) : "");
    }
    return listings;
}

// TagLib stops at a frame it cannot parse (one without body, say) and then lists no tag.
bool TagLibCannotReadTheTag(const fs::path& file, const Kid3Listing& listing) {
    const Bytes bytes = ReadFileBytes(file);
    return bytes.size() >= 3 && Bytes(bytes.begin(), bytes.begin() + 3) == Text("ID3") && !listing.HasID3v2;
}

TEST_F(TagImagerCorpus, TagLibReadsTheNewFrontCover) {
    if (!Available({"kid3-cli", "-h"})) GTEST_SKIP() << "kid3-cli is missing";
    // A configuration folder of our own keeps kid3 on its default for MP3 files, TagLib.
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (run_->Dir / "kid3-config").string()};
    std::vector<std::string> files;
    for (const auto& c : run_->Cases)
        if (c.Added) files.push_back(c.CopyName);
    const auto before = Kid3Listings(run_->Dir / "originals", files, env);
    const auto after = Kid3Listings(run_->Dir / "added", files, env);

    std::vector<std::string> exports = {"kid3-cli"};
    std::vector<std::pair<std::string, fs::path>> exported;
    for (const auto& c : run_->Cases) {
        if (!c.Added) continue;
        const auto& pictures =
            after.count(c.CopyName) ? after.at(c.CopyName).Pictures : std::vector<std::string>{};
        const auto fronts = std::count(pictures.begin(), pictures.end(), "Cover (front)");
        if (fronts != 1 && TagLibCannotReadTheTag(c.Original, before.at(c.CopyName))) {
            std::cout << "TagLib reads no tag from " << c.Name << ", before or after; not checked\n";
            continue;
        }
        EXPECT_EQ(fronts, 1) << c.Name << ": TagLib sees " << fronts << " front covers";
        if (fronts != 1) continue;
        const auto index = std::find(pictures.begin(), pictures.end(), "Cover (front)") - pictures.begin();
        exported.emplace_back(c.Name, run_->Dir / (c.CopyName + ".jpg"));
        AddKid3Command(
            exports, c.CopyName,
            "get picture[" + std::to_string(index) + "]:'" + exported.back().second.string() + "'");
    }
    exports.push_back((run_->Dir / "added").string());
    RunProgram(exports, env);
    for (const auto& [name, file] : exported) {
        ASSERT_TRUE(fs::exists(file)) << name << ": kid3-cli exported no front cover";
        EXPECT_EQ(ReadFileBytes(file), TestJpeg()) << name;
    }
}

}  // namespace
}  // namespace sleevit
