#pragma once
// What the benchmarks that drive the real main window share: starting the
// program's windows, finding a window's part by its object name, and
// answering the column picker.

#include "forms/uAppStart.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace BenchWindow {

// The program's windows created, the main window shown at a fixed size.
inline void StartProgram()
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    AppStart::CreateForms();
    FmMain->resize(1280, 1000);
    FmMain->show();
    QCoreApplication::processEvents();
}

// A window's part found by its object name.
template <class T>
T *Child(const QObject *parent, const char *name)
{
    T *child = parent->findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return child;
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

}  // namespace BenchWindow
