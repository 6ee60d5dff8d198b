#include "forms/uFmProgress.h"

#include "common/uDataConst.h"
#include "forms/uFormLook.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QProgressBar>
#include <QVBoxLayout>

TFmProgress *FmProgress = nullptr;

namespace {

// The bar shows no text, yet Qt formats its percentage on every new value to
// decide whether to repaint; for a filter run that reports every line, that
// costs more than all the rest of the report.
class TTextlessProgressBar : public QProgressBar
{
public:
    using QProgressBar::QProgressBar;
    QString text() const override { return isTextVisible() ? QProgressBar::text() : QString(); }
};

}  // namespace

TFmProgress::TFmProgress(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint)
{
    setObjectName(QStringLiteral("FmProgress"));
    setWindowTitle(DataConst::ProgressTitle);
    FormLook::SetDialogLook(this);
    FormLook::AnnounceAsWindow(this);

    lblItem = new QLabel(this);
    lblItem->setObjectName(QStringLiteral("lblItem"));

    ProgressBar = new TTextlessProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setAccessibleName(windowTitle());
    ProgressBar->setFixedHeight(17);
    ProgressBar->setMinimumWidth(297);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    btnStop = FormLook::AddButton(this, "btnStop", DataConst::BtnStopCaption);
    connect(btnStop, &QPushButton::clicked, this, &TFmProgress::btnStopClick);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 40, 8);
    layout->setSpacing(0);
    layout->addWidget(lblItem);
    layout->addStretch(1);
    layout->addWidget(ProgressBar);
    layout->addSpacing(10);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnStop);
    layout->addLayout(buttons);
    FormLook::FixDialogSize(this, 369, 124);
    // Shown only while a command can be stopped; its room stays, so that the
    // window keeps its size.
    QSizePolicy keepRoom = btnStop->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    btnStop->setSizePolicy(keepRoom);
    btnStop->hide();
}

void TFmProgress::SetStopHandler(std::function<void()> stop)
{
    FStop = std::move(stop);
    btnStop->setVisible(bool(FStop));
    btnStop->setEnabled(bool(FStop));
    if (FStop)
        btnStop->setFocus(Qt::OtherFocusReason);
}

void TFmProgress::btnStopClick()
{
    if (!FStop)
        return;
    // Once: the command ends on its own from here.
    btnStop->setEnabled(false);
    FStop();
}

void TFmProgress::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && btnStop->isEnabled()) {
        btnStopClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFmProgress::ShowProgress(int P, int M)
{
    if (ProgressBar->maximum() != M)
        ProgressBar->setMaximum(M);
    ProgressBar->setValue(P);
}

int TFmProgress::BarSteps() const
{
    return ProgressBar->width();
}

void TFmProgress::SetLabel(const QString &text)
{
    lblItem->setText(text);
    // The bar tells a screen reader what it measures.
    ProgressBar->setAccessibleDescription(text);
}
