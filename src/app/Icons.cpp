/*
 * Looks icons up with QIcon::fromTheme, whose second argument, built before the lookup, serves
 * where the theme lacks the name.
 */
#include "app/Icons.h"

#include <QApplication>

namespace sleevit {

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

QIcon ProgramIcon() {
    return QIcon::fromTheme(QStringLiteral(SLEEVIT_APP_ID), QIcon(QStringLiteral(":/sleevit/icon.png")));
}

}  // namespace sleevit
