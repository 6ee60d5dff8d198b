#pragma once
// What tests, benchmarks and fuzz regressions share without a window: the
// path of a fixture, and the message of the error a call throws.

#include "common/uErrors.h"

#include <QString>

#include <functional>

namespace TestSupport {

// The fixtures of one folder under tests/fixtures: Fixture(name) is the path
// of the file `name` in it.
class TFixtures
{
public:
    explicit TFixtures(const QString &folder) : FFolder(QStringLiteral(SORVANTA_FIXTURES "/") + folder + u'/') {}
    QString operator()(const QString &name) const { return FFolder + name; }
    const QString &Folder() const { return FFolder; }

private:
    QString FFolder;
};

// What ErrorOf gives for an error thrown without a message, so that it is
// taken neither for no error nor for a message.
inline const QString NoMessage = QStringLiteral("(empty)");

// Runs `call` and gives the message of the error it throws (NoMessage for an
// error without one), or a null text when it throws none.
inline QString ErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ESorvantaError &e) {
        return e.Message().isEmpty() ? NoMessage : e.Message();
    }
    return QString();
}

}  // namespace TestSupport
