// kestrova-ctl run as a process by the tests: to its end, or followed line by line.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

struct Ended {
    int status = -1;
    QString out;
    QString errors;
    friend bool operator==(const Ended&, const Ended&) = default;
};

// Waits for a kestrova-ctl started with `process` to end (30 s at most).
inline Ended EndOf(QProcess& process) {
    // One that ended while an event loop ran is already finished, which waitForFinished
    // would call a failure.
    if (process.error() == QProcess::FailedToStart) {
        return {};
    }
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Runs kestrova-ctl with `arguments` to its end (30 s at most).
inline Ended RunCtl(QProcess& process, const QStringList& arguments) {
    process.start(QStringLiteral(KESTROVA_CTL_BINARY), arguments);
    return EndOf(process);
}

// The lines a running process prints until one holds `until` (10 s at most); then it is
// ended.
inline QStringList LinesUntil(QProcess& process, const QString& until) {
    QStringList seen;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 && !seen.join(u'\n').contains(until)) {
        process.waitForReadyRead(200);
        while (process.canReadLine()) {
            seen << QString::fromUtf8(process.readLine()).trimmed();
        }
    }
    process.terminate();
    process.waitForFinished();
    return seen;
}
