#include "cli/Json.h"

#include <iostream>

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

}  // namespace sleevit::cli
