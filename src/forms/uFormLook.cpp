#include "forms/uFormLook.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace FormLook {

QFont PixelFont(const char *family, int pixelSize)
{
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

void SetDialogLook(QWidget *window, int width, int height, bool fixedSize)
{
    window->setFont(PixelFont("Tahoma", 11));
    window->setBackgroundRole(QPalette::Button);
    window->setAutoFillBackground(true);
    if (fixedSize)
        window->setFixedSize(width, height);
    else
        window->resize(width, height);
    CentreOnScreen(window);
}

void CentreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace FormLook
