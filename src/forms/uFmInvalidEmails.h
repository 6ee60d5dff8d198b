#pragma once
// The result window: the lines that a filter run removed, with why each
// went where the filter says so; it saves what it shows.

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QWidget>

class TTextArea;
class QFileDialog;
class QLabel;
class QPushButton;

class TFmInvalidEmails : public QWidget
{
    Q_OBJECT
public:
    explicit TFmInvalidEmails(QWidget *parent = nullptr);

    // Replaces the lines of the text area.
    void SetLines(const QStringList &lines);
    // The same for lines given as UTF-8, each followed by LF, with a note
    // beside each line (none when `notes` is empty), apart from its text, and
    // a summary line of the filter's own below the counts of the notes.
    void SetUtf8Lines(const QByteArray &lines, const QStringList &notes = {}, const QString &summary = {});

    // Save... (and Ctrl+S): the removed lines as they were, one a line, or,
    // with notes, a tab-separated file of the line and its reason.
    void btnSaveClick();
    void SaveTo(const QString &fileName) const;
    // The file dialog of Save... (it remembers its last file).
    QFileDialog *SaveDialog() const { return FdlgSave; }
    // Shown by a run: titled, in front, with the keyboard focus in its list.
    void ShowResult(const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void btnCloseClick();
    void ShowText(QByteArrayView text);
    void ShowNotes(const QStringList &notes, const QString &summary = {});
    // The notes' column at most a third of the window wide, a longer note
    // elided in it (whole in the line's tooltip and in the summary).
    void FitNotes();
    void CaretMoved(int line);

    TTextArea *mmoInvalideEmails;
    QLabel *lblNotes;
    QPushButton *btnSave;
    QPushButton *btnClose;
    QFileDialog *FdlgSave;
    // What the window shows, as it was given: the lines, each followed by LF,
    // and their notes.
    QByteArray FLines;
    QStringList FNotes;
    QString FWidestNote;
    QStringList FDistinctNotes;
    // Each distinct note as the column shows it.
    QMap<QString, QString> FShownNotes;
    int FShownWidth = -1;
};

extern TFmInvalidEmails *FmInvalidEmails;
