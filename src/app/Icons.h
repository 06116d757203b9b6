#pragma once
// The window's pictures: the desktop's icons where its theme has them, so the buttons look native
// on GNOME and KDE, and the window's own icon.
#include <QIcon>
#include <QStyle>

namespace sleevit {

// The theme's icon of that name; the style's own picture where the theme has none.
QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback);

// The program's icon: the installed one of the desktop's theme, else the one built in.
QIcon ProgramIcon();

}  // namespace sleevit
