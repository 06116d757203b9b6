#pragma once
// The end of a session (SIGTERM), Ctrl+C in a terminal (SIGINT) and a closed terminal (SIGHUP)
// close the window as its close button does, so the settings are saved and the temp folder is
// removed. A second signal ends the program at once.
class QWidget;

namespace sleevit {

void CloseOnTerminationSignals(QWidget& window);

}  // namespace sleevit
