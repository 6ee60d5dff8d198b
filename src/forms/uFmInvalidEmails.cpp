#include "forms/uFmInvalidEmails.h"

#include "common/uDataConst.h"
#include "forms/uApplication.h"
#include "forms/uFormLook.h"
#include "textarea/uTextArea.h"
#include "textfile/uTextFile.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QHash>
#include <QMap>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include <algorithm>
#include <utility>
#include <vector>

TFmInvalidEmails *FmInvalidEmails = nullptr;

namespace {

// The margin of the text area that shows the notes.
constexpr int NoteMargin = 1;

}  // namespace

TFmInvalidEmails::TFmInvalidEmails(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FmInvalidEmails"));
    setWindowTitle(DataConst::ResultWindowTitle);
    FormLook::SetDialogLook(this);
    FormLook::AnnounceAsWindow(this);

    mmoInvalideEmails = new TTextArea(this);
    mmoInvalideEmails->setObjectName(QStringLiteral("mmoInvalideEmails"));
    // Why each line went, when the filter says so: in a margin beside the
    // lines, never in their text, so that they copy back as they were.
    mmoInvalideEmails->setMarginType(NoteMargin, QsciScintilla::TextMargin);
    mmoInvalideEmails->setMarginWidth(NoteMargin, 0);
    lblNotes = new QLabel(this);
    lblNotes->setObjectName(QStringLiteral("lblNotes"));
    lblNotes->setWordWrap(true);
    lblNotes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lblNotes->hide();

    btnSave = FormLook::AddButton(this, "btnSave", DataConst::BtnSaveCaption);
    btnSave->setToolTip(DataConst::BtnSaveHint);
    connect(btnSave, &QPushButton::clicked, this, [this] { TApplication::RunGuarded([this] { btnSaveClick(); }); });
    auto *actSave = new QAction(this);
    actSave->setObjectName(QStringLiteral("actSave"));
    actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actSave->setShortcutContext(Qt::WindowShortcut);
    addAction(actSave);
    connect(actSave, &QAction::triggered, btnSave, &QPushButton::click);
    btnClose = FormLook::AddButton(this, "btnClose", DataConst::ButtonClose);
    connect(btnClose, &QPushButton::clicked, this, &TFmInvalidEmails::btnCloseClick);

    FdlgSave = new QFileDialog(this);
    FdlgSave->setObjectName(QStringLiteral("dlgSaveResult"));
    FdlgSave->setAcceptMode(QFileDialog::AcceptSave);
    FdlgSave->setFileMode(QFileDialog::AnyFile);
    FdlgSave->setOption(QFileDialog::HideNameFilterDetails);
    FdlgSave->setSizeGripEnabled(true);

    // The text area follows every edge of the window; the button keeps to the
    // bottom right corner.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(lblNotes, 0, 0);
    layout->addWidget(mmoInvalideEmails, 1, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons, 2, 0);
    layout->setRowStretch(1, 1);
    setTabOrder(mmoInvalideEmails, btnSave);
    setTabOrder(btnSave, btnClose);
    for (QWidget *part :
         {static_cast<QWidget *>(mmoInvalideEmails), mmoInvalideEmails->viewport(), static_cast<QWidget *>(btnSave),
          static_cast<QWidget *>(btnClose), static_cast<QWidget *>(lblNotes)})
        part->installEventFilter(this);
    connect(mmoInvalideEmails, &QsciScintilla::cursorPositionChanged, this,
            [this](int line, int) { CaretMoved(line); });
    FormLook::StartDialogSize(this, 552, 392);
}

void TFmInvalidEmails::SetLines(const QStringList &lines)
{
    // One buffer for all lines, handed to the text area in one step.
    const QByteArray text = TTextArea::ToStoredText(lines);
    FLines = lines.isEmpty() ? QByteArray() : text + '\n';
    FNotes.clear();
    ShowText(text);
    ShowNotes({});
}

void TFmInvalidEmails::SetUtf8Lines(const QByteArray &lines, const QStringList &notes, const QString &summary)
{
    FLines = lines;
    if (!FLines.isEmpty() && !FLines.endsWith('\n'))
        FLines.append('\n');
    FNotes = notes;
    // The last line's break would make an empty line after it.
    ShowText(QByteArrayView(lines).chopped(lines.endsWith('\n') ? 1 : 0));
    ShowNotes(notes, summary);
}

void TFmInvalidEmails::FitNotes()
{
    if (FNotes.isEmpty())
        return;
    // Measured as the margin draws them.
    const auto measure = [this](const QString &text) {
        return int(mmoInvalideEmails->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 0UL, text.toUtf8().constData()));
    };
    const int room = measure(QStringLiteral("  "));
    const int width = std::min(measure(FWidestNote) + room, this->width() / 3);
    if (width == FShownWidth)
        return;
    FShownWidth = width;
    mmoInvalideEmails->setMarginWidth(NoteMargin, width);
    // The lines' notes are set again only when what the column shows changes.
    const auto elided = [&](const QString &note) {
        if (measure(note) <= width - room)
            return note;
        qsizetype fits = 0;
        for (qsizetype low = 0, high = note.size(); low <= high;) {
            const qsizetype mid = (low + high) / 2;
            if (measure(note.left(mid) + u'\u2026') <= width - room) {
                fits = mid;
                low = mid + 1;
            } else {
                high = mid - 1;
            }
        }
        return note.left(fits) + u'\u2026';
    };
    QMap<QString, QString> shown;
    for (const QString &note : FDistinctNotes)
        shown.insert(note, elided(note));
    if (shown == FShownNotes)
        return;
    FShownNotes = shown;
    // A filter gives a few notes for many lines: each is encoded once and
    // handed to the editor as it stores it (in the margin's default style,
    // which a new note has), a slice of lines per turn of the event loop, so
    // that the window answers while a long list gets its notes.
    FNoteBytes.clear();
    for (auto it = FShownNotes.cbegin(); it != FShownNotes.cend(); ++it)
        FNoteBytes.insert(it.key(), it.value().toUtf8());
    ++FNoteRound;
    PutNotes(0);
}

void TFmInvalidEmails::PutNotes(int from)
{
    constexpr int SliceLines = 20000;
    const int end = int(std::min<qsizetype>(FNotes.size(), qsizetype(from) + SliceLines));
    for (int line = from; line < end; ++line)
        mmoInvalideEmails->SendScintilla(QsciScintillaBase::SCI_MARGINSETTEXT, line,
                                         FNoteBytes.value(FNotes[line]).constData());
    // Notes shown again (other lines, another width) before this turn comes start afresh.
    if (end < FNotes.size())
        QTimer::singleShot(0, this, [this, end, round = FNoteRound] {
            if (FNoteRound == round)
                PutNotes(end);
        });
}

void TFmInvalidEmails::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FitNotes();
}

void TFmInvalidEmails::CaretMoved(int line)
{
    // A screen reader hears the reason of the line at the caret.
    const QString description =
        line >= 0 && line < FNotes.size() ? DataConst::ResultReasonOfLine.arg(FNotes[line]) : QString();
    if (mmoInvalideEmails->accessibleDescription() != description)
        mmoInvalideEmails->setAccessibleDescription(description);
}

void TFmInvalidEmails::ShowResult(const QString &title)
{
    show();
    raise();
    setWindowTitle(title);
    activateWindow();
    mmoInvalideEmails->setFocus(Qt::OtherFocusReason);
}

void TFmInvalidEmails::btnSaveClick()
{
    const bool withNotes = !FNotes.isEmpty();
    FdlgSave->setNameFilter(withNotes ? DataConst::ResultTsvFilter : DataConst::TextFileFilter);
    FdlgSave->setDefaultSuffix(withNotes ? DataConst::ResultTsvSuffix : DataConst::TextFileDefaultSuffix);
    // The dialog opens with the file last confirmed in it.
    const QString last = FdlgSave->selectedFiles().value(0);
    if (!last.isEmpty() && !QFileInfo(last).isDir())
        FdlgSave->selectFile(last);
    if (FdlgSave->exec() == QDialog::Accepted && !FdlgSave->selectedFiles().isEmpty())
        SaveTo(FdlgSave->selectedFiles().value(0));
}

void TFmInvalidEmails::SaveTo(const QString &fileName) const
{
    const qsizetype count = FLines.count('\n');
    if (FNotes.isEmpty()) {
        TextFile::SaveUtf8Lines(fileName, FLines, count);
        return;
    }
    // Each distinct note once as UTF-8.
    QMap<QString, QByteArray> noteBytes;
    for (const QString &note : FNotes)
        if (!noteBytes.contains(note))
            noteBytes.insert(note, note.toUtf8());
    const QByteArray header[] = {DataConst::ResultColumnLine.toUtf8(), DataConst::ResultColumnReason.toUtf8()};
    qsizetype at = 0;
    TextFile::SaveTabSeparated(fileName, count + 1, [&](qsizetype row, std::vector<QByteArrayView> &fields) {
        if (row == 0) {
            fields = {header[0], header[1]};
            return;
        }
        const qsizetype end = FLines.indexOf('\n', at);
        fields.push_back(QByteArrayView(FLines).sliced(at, end - at));
        fields.push_back(noteBytes.value(FNotes.value(row - 1)));
        at = end + 1;
    });
}

void TFmInvalidEmails::ShowNotes(const QStringList &notes, const QString &summary)
{
    if (notes.isEmpty()) {
        mmoInvalideEmails->setMarginWidth(NoteMargin, 0);
        lblNotes->clear();
        lblNotes->hide();
        return;
    }
    // Each note beside its line, and above the list how many lines each note has.
    QMap<QString, int> counts;
    int widest = -1;
    for (const QString &note : notes) {
        if (++counts[note] == 1) {
            const int width =
                int(mmoInvalideEmails->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 0UL, note.toUtf8().constData()));
            if (width > widest) {
                widest = width;
                FWidestNote = note;
            }
        }
    }
    FDistinctNotes = counts.keys();
    FShownNotes.clear();
    FShownWidth = -1;
    ++FNoteRound;
    FitNotes();
    CaretMoved(0);
    // The most frequent notes, in their order; a run whose notes are many
    // ("Same mailbox as line 7") sums up the rest in one more entry.
    std::vector<std::pair<QString, int>> byCount;
    byCount.reserve(size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byCount.emplace_back(it.key(), it.value());
    std::stable_sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList perNote;
    int restNotes = 0, restLines = 0;
    for (size_t k = 0; k < byCount.size(); ++k) {
        if (k < size_t(DataConst::NoteSummaryMax)) {
            perNote << DataConst::NoteCount.arg(byCount[k].first).arg(byCount[k].second);
        } else {
            ++restNotes;
            restLines += byCount[k].second;
        }
    }
    if (restNotes > 0)
        perNote << DataConst::NoteSummaryRest.arg(restNotes).arg(restLines);
    QString text = perNote.join(DataConst::NoteCountSeparator);
    if (!summary.isEmpty())
        text += u'\n' + summary;
    lblNotes->setText(text);
    lblNotes->show();
}

void TFmInvalidEmails::ShowText(QByteArrayView text)
{
    mmoInvalideEmails->BeginProgramChange();
    // The text area's buffer takes the text and its end mark; reserving the
    // text's size alone would make it grow, to twice the size, on the last byte.
    mmoInvalideEmails->ReplaceAllBytes({});
    // The notes of earlier lines go while there is no line left to visit,
    // and so do their slices still to come.
    ++FNoteRound;
    mmoInvalideEmails->clearMarginText();
    mmoInvalideEmails->Reserve(text.size() + 1);
    mmoInvalideEmails->AppendBytes(text);
    mmoInvalideEmails->EndProgramChange(0);
}

void TFmInvalidEmails::btnCloseClick()
{
    close();
}

bool TFmInvalidEmails::eventFilter(QObject *watched, QEvent *event)
{
    // Escape closes the window, as its Close button does, also from the text
    // area (whose editor would otherwise keep the key for itself).
    if (event->type() == QEvent::ToolTip && watched == mmoInvalideEmails->viewport() && !FNotes.isEmpty()) {
        // The line's whole note as its tooltip.
        const auto *help = static_cast<QHelpEvent *>(event);
        const long position = mmoInvalideEmails->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                                               (unsigned long)help->pos().x(), long(help->pos().y()));
        const int line =
            int(mmoInvalideEmails->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)position));
        if (line >= 0 && line < FNotes.size())
            QToolTip::showText(help->globalPos(), FNotes[line], mmoInvalideEmails->viewport());
        else
            QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            btnCloseClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
