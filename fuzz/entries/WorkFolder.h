#pragma once
// A private folder for the files the fuzz targets make of their inputs, removed at exit.
#include <filesystem>
#include <string_view>

#include "entries/FuzzEntries.h"

namespace sleevit::fuzz {

const std::filesystem::path& WorkFolder();
// Writes the input as `name` in the work folder (subfolders are created) and returns its path.
std::filesystem::path WriteWorkFile(std::string_view name, FuzzInput input);

}  // namespace sleevit::fuzz
