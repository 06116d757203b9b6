#include "cli/Json.h"

#include <iostream>
#include <memory>
#include <vector>

#include "cli/Batch.h"

namespace sleevit::cli {

std::string DumpJson(const Json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PrintPlain(const Json& value, int indent) {
    const std::string pad(static_cast<size_t>(indent), ' ');
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            if (item.is_structured()) {
                std::cout << pad << key << ":\n";
                PrintPlain(item, indent + 2);
            } else {
                std::cout << pad << key << ": ";
                PrintPlain(item, 0);
            }
        }
    } else if (value.is_array()) {
        for (const auto& item : value) {
            std::cout << pad << "-\n";
            PrintPlain(item, indent + 2);
        }
    } else if (value.is_string()) {
        std::cout << value.get<std::string>() << '\n';
    } else {
        std::cout << value.dump() << '\n';
    }
}

void AddDescribeCommand(CLI::App& app, const std::string& name, const std::string& help,
                        FileDescriber describe, int& status) {
    struct Options {
        std::vector<std::string> files;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = app.add_subcommand(name, help);
    command->add_flag("--json", options->json, "Print one JSON array");
    command->add_option("FILE", options->files, "MP3 files")->required();
    command->callback([options, describe = std::move(describe), &status] {
        Json all = Json::array();
        status = RunBatch(options->files, [&](const std::string& file) {
            Json described = describe(file);
            if (options->json)
                all.push_back(std::move(described));
            else
                PrintPlain(described);
        });
        if (options->json) std::cout << DumpJson(all) << '\n';
    });
}

}  // namespace sleevit::cli
