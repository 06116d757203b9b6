// sleevit: the window.
#include <QApplication>

#include "app/Tmainform.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sleevit"));
    QApplication::setApplicationDisplayName(sleevit::Tmainform::ApplicationTitle());
    sleevit::Tmainform window(sleevit::ProgramFiles::BesideExecutable(),
                              std::make_unique<sleevit::DesktopDialogs>());
    window.show();
    return QApplication::exec();
}
