#include "forms/uFmProgress.h"

#include "forms/uFormLook.h"

#include <QLabel>
#include <QProgressBar>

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

} // namespace

TFmProgress::TFmProgress(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowMinMaxButtonsHint)
{
    setObjectName(QStringLiteral("FmProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    FormLook::SetDialogLook(this, 369, 124);

    lblItem = new QLabel(this);
    lblItem->setObjectName(QStringLiteral("lblItem"));
    lblItem->move(32, 24);

    ProgressBar = new TTextlessProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(32, 64, 297, 17);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
}

void TFmProgress::ShowProgress(int P, int M)
{
    if (ProgressBar->maximum() != M)
        ProgressBar->setMaximum(M);
    ProgressBar->setValue(P);
}
