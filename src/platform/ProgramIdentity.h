#pragma once
// Who this program is, for the window's caption and for services that want to know who asks.
#include <string>
#include <string_view>

namespace sleevit {

inline constexpr std::string_view kProgramName = "Sleevit";
// The project's version, from the build.
inline constexpr std::string_view kProgramVersion = SLEEVIT_VERSION;
// The project's web address: shown in the window's caption, given to services as the contact,
// and, read from here by the build, the package's maintainer contact and homepage.
inline constexpr std::string_view kProjectAddress = "https://sleevit.org";

// "Sleevit/<version> ( <address> )", the form MusicBrainz asks of every client.
inline std::string ProgramUserAgent() {
    return std::string(kProgramName) + "/" + std::string(kProgramVersion) + " ( " +
           std::string(kProjectAddress) + " )";
}

}  // namespace sleevit
