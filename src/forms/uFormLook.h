#pragma once
// The look shared by the program's windows: fonts, background and fixed client sizes.

class QWidget;
class QFont;

namespace FormLook {
// A font of the given family and pixel height; where the family is missing,
// the desktop's sans serif stands in.
QFont PixelFont(const char *family, int pixelSize);
// A window with the button-face background, the small dialog font and a
// client area of width x height, centred on the screen when shown.
void SetDialogLook(QWidget *window, int width, int height, bool fixedSize = true);
// Centres a window on the screen that holds it.
void CentreOnScreen(QWidget *window);
} // namespace FormLook
