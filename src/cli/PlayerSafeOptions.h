#pragma once
// The player-safe limits of a command: those of the command line's settings file (or of the one
// --settings names), with --max-edge, --max-bytes and --quality given on the command line on top.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/PlayerSafePicture.h"
#include "settings/Settings.h"

namespace sleevit::cli {

struct LimitOptions {
    std::string settingsPath;
    std::optional<int32_t> maxEdge;
    std::optional<int32_t> maxBytes;
    std::optional<int32_t> quality;
};

// The help of --quality for a command that only makes pictures player-safe.
inline constexpr const char* kPlayerSafeQualityHelp =
    "JPEG quality 1..100 a re-encoded picture starts from (default: the settings' JpegQuality, 70)";

// Adds --settings, --max-edge and --max-bytes, and --quality with its help unless that is empty.
void AddLimitOptions(CLI::App& command, LimitOptions& options, const std::string& qualityHelp);

// The settings file the options name, or the program's own; its defaults when it is missing.
SettingsRecord LoadCliSettings(const LimitOptions& options);

PlayerSafeLimits LimitsOf(const LimitOptions& options, const SettingsRecord& settings);

}  // namespace sleevit::cli
