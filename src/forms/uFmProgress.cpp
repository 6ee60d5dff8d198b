#include "forms/uFmProgress.h"

#include "common/uDataConst.h"
#include "forms/uFormLook.h"

#include <QLabel>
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

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 40, 43);
    layout->setSpacing(0);
    layout->addWidget(lblItem);
    layout->addStretch(1);
    layout->addWidget(ProgressBar);
    FormLook::FixDialogSize(this, 369, 124);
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
