/*
 * Starts the executable that the build names in SORVANTA_EXECUTABLE, hands it the input and blocks
 * until it has collected both streams.
 */
#pragma once
// Runs the program's command line (`sorvanta clean ...`) as a user's script
// would and gives what it said and wrote.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

struct TCleanResult
{
    // Stays -1 when the program could not be started, and is -1 after a crash.
    int Status = -1;
    QByteArray Out;
    QByteArray Err;
};

inline TCleanResult RunSorvanta(const QStringList &arguments, const QByteArray &input = {},
                                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SORVANTA_EXECUTABLE), arguments);
    TCleanResult result;
    if (!process.waitForStarted(30000))
        return result;
    process.write(input);
    // Marks the end of standard input; without it a program reading "-" would wait for more.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        process.kill();
    result.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = process.readAllStandardOutput();
    result.Err = process.readAllStandardError();
    return result;
}
