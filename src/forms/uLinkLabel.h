#pragma once
// A label used as a link: blue, underlined, a hand pointer; a click, or Enter
// or Space while it has the keyboard focus, activates it. Tab reaches it, and
// screen readers see a link named by its text.

#include <QLabel>

class TLinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget *parent = nullptr);

signals:
    void Activated();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
