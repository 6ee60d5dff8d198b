/*
 * Keeps the program running when a handler throws: notify and RunGuarded catch whatever comes and
 * pass it to ShowException, which has ErrorText make the message and shows it in a modal box.
 */
#include "forms/uApplication.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"

#include <QFileInfo>
#include <QMessageBox>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

QString TApplication::Title()
{
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // "MyTool.x86.bin" ends up as "Mytool"; without a "." the index is -1, and left then keeps the
    // whole name.
    name = name.left(name.indexOf(u'.'));
    return name.left(1) + name.mid(1).toLower();
}

QString TApplication::ErrorText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString TApplication::ErrorText(std::exception_ptr error)
{
    try {
        // Throwing again lets the handlers sort the error by type, in their order; the pointer
        // must not be null.
        std::rethrow_exception(error);
    } catch (const ESorvantaError &e) {
        return ErrorText(e.Message());
    } catch (const std::exception &e) {
        return ErrorText(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return ErrorText(DataConst::UnknownError);
    }
}

void TApplication::ShowException(std::exception_ptr error)
{
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, Title(), ErrorText(error), QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("ErrorReport"));
    // Events go on being handled until the box is closed, so callers may find their windows gone
    // afterwards.
    box.exec();
}

void TApplication::RunGuarded(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (...) {
        ShowException(std::current_exception());
    }
}
