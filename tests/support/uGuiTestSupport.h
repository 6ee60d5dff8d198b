#pragma once
// Helpers for tests and benchmarks that drive the program's windows: the
// start sequence, a window's parts by object name, and modal boxes, dialogs,
// file dialogs and the column picker answered from the test.

#include "textarea/uAddressList.h"
#include "forms/uAppStart.h"
#include "forms/uApplication.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmMain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>

// A window's part found by its object name, as a screen reader or a user
// finds it by what it shows; a missing part ends the test program.
template <class T = QWidget>
T *Child(const QObject *parent, const char *name)
{
    T *child = parent ? parent->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!child)
        qFatal("%s has no %s named %s", parent ? qPrintable(parent->objectName()) : "(none)",
               T::staticMetaObject.className(), name);
    return child;
}

namespace GuiTest {

// What a modal window showed when the test answered it.
struct TSeen
{
    QString ObjectName;
    QString ClassName;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    bool Answered = false;
};

// Answers the next modal window that opens with fn; set before the call that
// opens it. Gives up after timeoutMs.
inline std::shared_ptr<TSeen> AnswerNextModal(std::function<void(QWidget *)> fn, int timeoutMs = 20000)
{
    auto seen = std::make_shared<TSeen>();
    auto *timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    QPointer<QWidget> previous = QApplication::activeModalWidget();
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget *modal = QApplication::activeModalWidget();
        *waited += 10;
        if (modal && modal != previous && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            seen->ObjectName = modal->objectName();
            seen->ClassName = QString::fromLatin1(modal->metaObject()->className());
            seen->Title = modal->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                seen->Text = box->text();
                seen->Icon = box->icon();
            }
            seen->Answered = true;
            fn(modal);
        } else if (*waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
    return seen;
}

// Answers every modal window that opens until it is destroyed, and notes
// each: the picker as "picker: " and its sheets (it takes the first sheet
// and column and confirms, or cancels when it lists no sheet), a message box
// by its text (answered with its first button).
class TAnswerAll : public QObject
{
public:
    TAnswerAll()
    {
        connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start(10);
    }
    QStringList Seen;

private:
    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || FAnswered.contains(modal))
            return;
        FAnswered.append(modal);
        if (modal->objectName() == QLatin1String("FmImportFromExcel")) {
            QWidget *picker = modal;
            QStringList sheets;
            for (int i = 0; i < Child<QListWidget>(picker, "lbSheets")->count(); ++i)
                sheets << Child<QListWidget>(picker, "lbSheets")->item(i)->text();
            Seen << QStringLiteral("picker: ") + sheets.join(QStringLiteral(", "));
            if (sheets.isEmpty()) {
                Child<QPushButton>(picker, "btnCancel")->click();
                return;
            }
            Child<QListWidget>(picker, "lbSheets")->setCurrentRow(0);
            Child<QListWidget>(picker, "lbColumns")->setCurrentRow(0);
            Child<QPushButton>(picker, "btnOK")->click();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            Seen << box->text();
            box->buttons().first()->click();
        } else {
            Seen << QStringLiteral("unexpected: ") + QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    }
    QTimer FTimer;
    QList<QPointer<QWidget>> FAnswered;
};

// Answers the next message box by pressing the given button.
inline std::shared_ptr<TSeen> AnswerNextBox(QMessageBox::StandardButton button)
{
    return AnswerNextModal([button](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w))
            box->button(button)->click();
    });
}

// Answers the file dialog that the next command opens as a user who finds the
// path offered in it and confirms it. The path is chosen through the dialog's
// own selectFile() before it opens (the program opens each file dialog with
// the file chosen in it last). beforeConfirm, if set, runs first, with the
// dialog (to answer what the confirmation opens).
inline std::shared_ptr<TSeen> ChooseFile(QFileDialog *dialog, const QString &path,
                                         std::function<void(QFileDialog *)> beforeConfirm = {})
{
    dialog->selectFile(path);
    return AnswerNextModal([=](QWidget *w) {
        QCOMPARE(w, static_cast<QWidget *>(dialog));
        QCOMPARE(dialog->selectedFiles(), QStringList{path});
        if (beforeConfirm)
            beforeConfirm(dialog);
        static_cast<QDialog *>(dialog)->accept();
    });
}

// Answers the picker that the next import opens: the first sheet, this
// column (from 0), the first row ignored or not, OK; then the closing box.
inline void AnswerPickerSoon(int column, bool ignoreFirstRow)
{
    QTimer::singleShot(0, [column, ignoreFirstRow] {
        auto *picker = qobject_cast<TFmImportFromExcel *>(QApplication::activeModalWidget());
        Child<QListWidget>(picker, "lbSheets")->setCurrentRow(0);
        Child<QListWidget>(picker, "lbColumns")->setCurrentRow(column);
        Child<QCheckBox>(picker, "chkIgnore1stRow")->setChecked(ignoreFirstRow);
        QTimer::singleShot(0, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->accept();
        });
        Child<QPushButton>(picker, "btnOK")->click();
    });
}

// The main window's address list.
inline TAddressList *List()
{
    return FmMain->AddressList();
}

// Replaces the list with these lines (no empty line after them).
inline void SetLines(const QStringList &lines)
{
    List()->Clear();
    if (!lines.isEmpty())
        List()->Append(lines.join(QStringLiteral("\r\n")));
}

// Whether the menu bar, the tool bar and the page are all enabled, or all disabled.
inline bool BarsEnabled()
{
    return Child<QMenuBar>(FmMain, "ActionMainMenuBar1")->isEnabled()
           && Child<QToolBar>(FmMain, "ActionToolBar1")->isEnabled()
           && Child<QTabWidget>(FmMain, "PageControl1")->isEnabled();
}
inline bool BarsDisabled()
{
    return !Child<QMenuBar>(FmMain, "ActionMainMenuBar1")->isEnabled()
           && !Child<QToolBar>(FmMain, "ActionToolBar1")->isEnabled()
           && !Child<QTabWidget>(FmMain, "PageControl1")->isEnabled();
}

// Creates the program's windows and shows the main window.
inline void StartProgram()
{
    AppStart::CreateForms();
    FmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FmMain));
}

// Closes the main window answering Yes and frees the windows.
inline void StopProgram()
{
    if (!FmMain)
        return;
    if (FmMain->isVisible()) {
        AnswerNextBox(QMessageBox::Yes);
        FmMain->close();
    }
    AppStart::DestroyForms();
}

}  // namespace GuiTest

// A test main that uses the program's own application object, so that
// errors reach its default error report; file dialogs are Qt's own, so
// that the test can answer them.
#define SORVANTA_GUI_TEST_MAIN(TestObject)                                                                             \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                                                       \
        TApplication app(argc, argv);                                                                                  \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
