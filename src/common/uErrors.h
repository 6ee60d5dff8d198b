#pragma once
// The program's error type: a message meant for the user, shown by the
// application's default error report.

#include <QString>
#include <exception>

class ESorvantaError : public std::exception
{
public:
    explicit ESorvantaError(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString &Message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};
