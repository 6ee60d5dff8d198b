#pragma once
// The application object and its default error report: an error that escapes
// a command or a handler is shown in a message box and the program goes on.

#include <QApplication>

#include <exception>
#include <functional>

class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The application's title: the executable's file name up to its first ".",
    // every character after the first lower-cased.
    static QString Title();
    // The text shown for an error: its message, with "." added when its last
    // character comes after "." in code order.
    static QString ErrorText(const QString &message);
    static QString ErrorText(std::exception_ptr error);
    // Shows the default error report for an error.
    static void ShowException(std::exception_ptr error);
    // Runs fn and reports whatever it throws.
    static void RunGuarded(const std::function<void()> &fn);
};

// Wraps a member function as a handler whose errors reach the default error report.
template <class TObj, class... TArgs>
auto Guarded(TObj *obj, void (TObj::*method)(TArgs...))
{
    return [obj, method](TArgs... args) { TApplication::RunGuarded([&] { (obj->*method)(args...); }); };
}
