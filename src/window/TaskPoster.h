#pragma once
// How work done on the window core's threads comes back to the thread the window runs on.
#include <functional>

namespace sleevit {

class TaskPoster {
public:
    virtual ~TaskPoster() = default;
    // Runs the task later on the window's thread, in the order posted. Called from any thread.
    virtual void Post(std::function<void()> task) = 0;
};

}  // namespace sleevit
