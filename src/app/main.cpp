// sleevit: the window. The MP3 files and folders named on the command line go into its file list.
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/Icons.h"
#include "app/TerminationSignals.h"
#include "app/Tmainform.h"
#include "platform/ProgramIdentity.h"

namespace {

constexpr const char* kUsage =
    "Usage: sleevit [--] [FILE|FOLDER]...\n"
    "Puts cover pictures into MP3 files. The files named, and the MP3 files of the folders\n"
    "named, are listed in the window as the Add files dialog lists them.\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "Qt's own options (-platform, -style, ...) are understood too.\n";

// --help and --version are answered before the window library needs a display.
bool AnsweredAlone(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") return false;
        if (argument == "-h" || argument == "--help") {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (argument == "--version") {
            std::printf("sleevit %s\n", std::string(sleevit::kProgramVersion).c_str());
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnsweredAlone(argc, argv)) return 0;
    // QApplication takes its own options out of argv; the rest are files, as bytes.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sleevit"));
    QApplication::setApplicationDisplayName(sleevit::Tmainform::ApplicationTitle());
    // The desktop shows the window under the entry and icon of its desktop file.
    QGuiApplication::setDesktopFileName(QStringLiteral(SLEEVIT_APP_ID));
    QApplication::setWindowIcon(sleevit::ProgramIcon());
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else
            files.emplace_back(argument);
    }

    sleevit::Tmainform window(sleevit::ProgramFiles::OfThisProgram(),
                              std::make_unique<sleevit::DesktopDialogs>());
    sleevit::CloseOnTerminationSignals(window);
    window.show();
    // Within the event loop, so that a message about a file ends with the program when it is told to.
    QTimer::singleShot(0, &window, [&window, &files] { window.AddFilesFromCommandLine(files); });
    return QApplication::exec();
}
