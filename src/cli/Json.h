#pragma once
// Prints a JSON document or, without --json, its values as indented "key: value" lines, their
// control characters shown as \xNN so that a tag's text can neither steer the terminal nor break
// a line.
#include <CLI/CLI.hpp>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace sleevit::cli {

using Json = nlohmann::ordered_json;

// JSON that keeps invalid UTF-8 bytes visible instead of failing on them.
inline std::string DumpJson(const Json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}
void PrintPlain(const Json& value, int indent = 0);

// A command that describes each FILE: as indented lines, or with --json as one JSON array.
using FileDescriber = std::function<Json(const std::string& file)>;
void AddDescribeCommand(CLI::App& app, const std::string& name, const std::string& help,
                        FileDescriber describe, int& status);

}  // namespace sleevit::cli
