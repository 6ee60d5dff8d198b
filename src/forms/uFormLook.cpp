/*
 * Gives windows a common font, background, button size, placement and screen reader role. The two
 * sizing functions ask the window's layout how much room it needs, so the layout and fonts must be
 * set before they are called; both then centre the window. The screen reader role works through a
 * property set on the window, which a factory registered with Qt looks up later.
 */
#include "forms/uFormLook.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFont>
#include <QGuiApplication>
#include <QLayout>
#include <QPushButton>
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

void SetDialogLook(QWidget *window)
{
    window->setFont(PixelFont("Tahoma", 11));
    window->setBackgroundRole(QPalette::Button);
    window->setAutoFillBackground(true);
}

QPushButton *AddButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(75, 25);
    return button;
}

namespace {

const char *const WindowRoleProperty = "sorvantaWindowRole";

// Answers only for widgets marked with the property; a null result leaves any other object to Qt's
// remaining factories.
QAccessibleInterface *WindowFactory(const QString &, QObject *object)
{
    if (object && object->isWidgetType() && object->property(WindowRoleProperty).toBool())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

// Takes the larger value in each direction: 369 x 124 asked for and a layout minimum of 400 x 110
// give 400 x 124.
QSize NeededSize(QWidget *window, int width, int height)
{
    if (QLayout *layout = window->layout())
        layout->activate();
    return window->minimumSizeHint().expandedTo(QSize(width, height));
}

}  // namespace

void FixDialogSize(QWidget *window, int width, int height)
{
    window->setFixedSize(NeededSize(window, width, height));
    CentreOnScreen(window);
}

void StartDialogSize(QWidget *window, int width, int height)
{
    window->resize(NeededSize(window, width, height));
    CentreOnScreen(window);
}

void AnnounceAsWindow(QWidget *window)
{
    // A static local is initialised once, so the factory is installed a single time however many
    // windows are announced.
    static const bool installed = [] {
        QAccessible::installFactory(WindowFactory);
        return true;
    }();
    (void)installed;
    window->setProperty(WindowRoleProperty, true);
}

void CentreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame includes the title bar and borders, and move() places the frame's corner, so the
    // whole window is centred, not just its client area.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace FormLook
