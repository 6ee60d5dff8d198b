#pragma once
// The progress window: a line of text and a bar, shown while a long command
// works. The filter runs and Export To Excel share the one window.

#include <QWidget>

class QLabel;
class QProgressBar;

class TFmProgress : public QWidget
{
    Q_OBJECT
public:
    explicit TFmProgress(QWidget *parent = nullptr);

    // Sets the bar's maximum to M, then its position to P.
    void ShowProgress(int P, int M);
    // How many steps the bar can show: its width in pixels.
    int BarSteps() const;
    // The line above the bar.
    void SetLabel(const QString &text);

private:
    QLabel *lblItem;
    QProgressBar *ProgressBar;
};

extern TFmProgress *FmProgress;
