#pragma once
// The progress window: a line of text and a bar, shown while a long command
// works. The filter runs and Export To Excel share the one window.

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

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
    // What the Stop button (and Escape) does while a command can be stopped;
    // none hides the button.
    void SetStopHandler(std::function<void()> stop);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void btnStopClick();

    QLabel *lblItem;
    QProgressBar *ProgressBar;
    QPushButton *btnStop;
    std::function<void()> FStop;
};

extern TFmProgress *FmProgress;
