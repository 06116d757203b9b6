#include "cli/Json.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "cli/Batch.h"
#include "cli/Commands.h"
#include "platform/Text.h"
#include "platform/WorkerPool.h"

namespace sleevit::cli {

void PrintPlain(const Json& value, int indent) {
    const std::string pad(static_cast<size_t>(indent), ' ');
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            if (item.is_structured()) {
                std::cout << pad << ReadablePath(key) << ":\n";
                PrintPlain(item, indent + 2);
            } else {
                std::cout << pad << ReadablePath(key) << ": ";
                PrintPlain(item, 0);
            }
        }
    } else if (value.is_array()) {
        for (const auto& item : value) {
            std::cout << pad << "-\n";
            PrintPlain(item, indent + 2);
        }
    } else if (value.is_string()) {
        std::cout << ReadablePath(value.get<std::string>()) << '\n';
    } else {
        std::cout << value.dump() << '\n';
    }
}

namespace {

// Files read a few at a time side by side: reading many files waits mostly on the disk, which
// serves several reads at once sooner than one after the other. Small enough that the output
// follows the reading closely and holds little.
constexpr std::size_t kFilesReadTogether = 32;
// Threads reading at once.
constexpr std::size_t kReadingThreads = 4;

// Describes the files in list order, the next few ahead of time on worker threads.
class ReadAhead {
public:
    ReadAhead(const std::vector<std::string>& files, const FileDescriber& describe)
        : files_(files), describe_(describe) {}

    // The next file's description, or its failure raised as std::runtime_error.
    Json Next() {
        if (next_ == windowEnd_) ReadWindow();
        Described& described = window_[next_++ - windowStart_];
        if (described.error) throw std::runtime_error(*described.error);
        return std::move(described.json);
    }

private:
    struct Described {
        Json json;
        std::optional<std::string> error;
    };

    void ReadWindow() {
        windowStart_ = next_;
        windowEnd_ = std::min(files_.size(), next_ + kFilesReadTogether);
        window_.assign(windowEnd_ - windowStart_, Described{});
        const auto read = [&](std::size_t i) {
            try {
                window_[i].json = describe_(files_[windowStart_ + i]);
            } catch (const std::exception& failure) {
                window_[i].error = failure.what();
            }
        };
        // One file needs no threads: a single read starts as quickly as it can.
        if (window_.size() == 1) return read(0);
        if (!pool_) pool_ = std::make_unique<WorkerPool>(kReadingThreads);
        pool_->Run(window_.size(), read);
    }

    const std::vector<std::string>& files_;
    const FileDescriber& describe_;
    std::vector<Described> window_;
    std::size_t windowStart_ = 0;
    std::size_t windowEnd_ = 0;
    std::size_t next_ = 0;
    std::unique_ptr<WorkerPool> pool_;
};

}  // namespace

void AddDescribeCommand(CLI::App& app, const std::string& name, const std::string& help,
                        FileDescriber describe, int& status) {
    struct Options {
        std::vector<std::string> files;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = app.add_subcommand(name, help);
    command->add_flag("--json", options->json, "Print one JSON array");
    AddFileArguments(*command, options->files);
    command->callback([options, describe = std::move(describe), &status] {
        Json all = Json::array();
        ReadAhead reader(options->files, describe);
        status = RunBatch(options->files, [&](const std::string&) {
            Json described = reader.Next();
            if (options->json)
                all.push_back(std::move(described));
            else
                PrintPlain(described);
        });
        if (options->json) std::cout << DumpJson(all) << '\n';
    });
}

}  // namespace sleevit::cli
