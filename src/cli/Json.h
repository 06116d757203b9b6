#pragma once
// Prints a JSON document or, without --json, its values as indented "key: value" lines.
#include <nlohmann/json.hpp>
#include <string>

namespace sleevit::cli {

using Json = nlohmann::ordered_json;

// JSON that keeps invalid UTF-8 bytes visible instead of failing on them.
std::string DumpJson(const Json& value);
void PrintPlain(const Json& value, int indent = 0);

}  // namespace sleevit::cli
