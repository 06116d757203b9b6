#pragma once
// Running a program as an unprivileged user, for tests where permission bits must count: root
// ignores them. The child may only use what that user can reach, whatever the checkout's folders
// allow, so the program is run from a copy in a folder everyone may enter.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sleevit::test {

// The user such tests run the program as when they run as root.
constexpr uid_t kNobody = 65534;

// A copy of `program` that every user may run, made once per test process and removed with it.
std::filesystem::path ReachableCopy(const std::filesystem::path& program);

// Why a program cannot be run as kNobody with `paths` in reach (programs to run, folders to work
// in), or nothing when it can. Only root switches users; anyone else runs the program as
// themselves and sees permission bits anyway.
std::optional<std::string> WhyNoUnprivilegedRun(const std::vector<std::filesystem::path>& paths);

// The answer of `question` asked in a child process running as kNobody (in this process, as
// ourselves, when we are not root); nothing when the child could not switch users.
std::optional<bool> AnswerAsNobody(const std::function<bool()>& question);

}  // namespace sleevit::test
