#pragma once
// The look shared by the program's windows: fonts, background, buttons and
// client sizes. Windows are laid out by Qt's layouts; the sizes given here
// are the client sizes the windows have with their own fonts at 100 %, and
// a window grows past them where its font or the screen needs more room.

class QFont;
class QPushButton;
class QString;
class QWidget;

namespace FormLook {
// A font of the given family and pixel height; where the family is missing,
// the desktop's sans serif stands in.
QFont PixelFont(const char *family, int pixelSize);
// A window with the button-face background and the small dialog font.
void SetDialogLook(QWidget *window);
// A push button of the program's usual size (75 x 25 at 100 %).
QPushButton *AddButton(QWidget *parent, const char *name, const QString &caption);
// Once the window's layout is built: a client area of width x height or what
// the layout needs, whichever is larger, fixed or as the starting size;
// centred on the screen.
void FixDialogSize(QWidget *window, int width, int height);
void StartDialogSize(QWidget *window, int width, int height);
// Screen readers see this window as a window (a plain widget shown as a
// window is otherwise a "client" area of nothing).
void AnnounceAsWindow(QWidget *window);
// Centres a window on the screen that holds it.
void CentreOnScreen(QWidget *window);
}  // namespace FormLook
