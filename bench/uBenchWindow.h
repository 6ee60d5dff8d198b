#pragma once
// What the benchmarks that drive the real main window share beyond the
// tests' helpers: starting the program's windows at a fixed size.

#include "support/uGuiTestSupport.h"

#include <QApplication>

namespace BenchWindow {

using ::Child;
using GuiTest::AnswerPickerSoon;

// The program's windows created, the main window shown at a fixed size.
inline void StartProgram()
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    AppStart::CreateForms();
    FmMain->resize(1280, 1000);
    FmMain->show();
    QCoreApplication::processEvents();
}

}  // namespace BenchWindow
