/*
 * Makes a label behave as a link for mouse, keyboard and screen reader alike: each of these ways
 * in ends in the Activated signal. The label draws itself underlined and blue and takes the
 * keyboard focus. Its accessible counterpart is created through a factory that the first label
 * constructed registers with Qt.
 */
#include "forms/uLinkLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {

class TLinkLabelAccessible : public QAccessibleWidget
{
public:
    explicit TLinkLabelAccessible(TLinkLabel *label) : QAccessibleWidget(label, QAccessible::Link)
    {
        // The signal is named by a string, so renaming Activated means changing this text too; the
        // compiler won't notice a mismatch.
        addControllingSignal(QStringLiteral("Activated()"));
    }
    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the label wins; without one the visible text is read out.
        if (t == QAccessible::Name && static_cast<TLinkLabel *>(widget())->accessibleName().isEmpty())
            return static_cast<TLinkLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            emit static_cast<TLinkLabel *>(widget())->Activated();
    }
};

QAccessibleInterface *LinkLabelFactory(const QString &className, QObject *object)
{
    // The class name is compared before the cast, so the cast is reached only for a widget
    // reported as TLinkLabel.
    if (className == QLatin1String("TLinkLabel") && object && object->isWidgetType())
        return new TLinkLabelAccessible(static_cast<TLinkLabel *>(object));
    return nullptr;
}

}  // namespace

TLinkLabel::TLinkLabel(QWidget *parent) : QLabel(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(LinkLabelFactory);
        return true;
    }();
    (void)installed;
    QFont linkFont = font();
    linkFont.setUnderline(true);
    setFont(linkFont);
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(linkPalette);
    setCursor(Qt::PointingHandCursor);
    // A plain label takes no focus; without this the key handler and the focus frame would not
    // come into play.
    setFocusPolicy(Qt::StrongFocus);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // The widget pressed also receives the release when the pointer has left it, so dragging off
    // the label cancels the click: on a label 80 wide, a release at x = 95 emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Activated();
}

void TLinkLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        emit Activated();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void TLinkLabel::paintEvent(QPaintEvent *event)
{
    // The label is painted first so that the focus frame lies on top of it.
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // The keyboard focus shows as the style's focus frame around the text.
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = contentsRect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
