// A session bus of the test's own: a dbus-daemon on a socket in a folder of the test's,
// whose address the process takes as its session bus, so that nothing reaches the
// desktop's and nothing of the desktop's is found.
#pragma once

#include <signal.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kestrova::testing {

class PrivateBus {
public:
    // `everyUser`: a bus that lets programs of other users connect, as a misconfigured
    // or shared one would. `services`: a folder of service files the bus starts programs
    // by, as a desktop's bus does those installed.
    explicit PrivateBus(bool everyUser = false, const QString& services = {}) {
        const std::string config = directory_.filePath(QStringLiteral("session.conf")).toStdString();
        if (everyUser) {
            QFile::setPermissions(directory_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ReadOther | QFile::ExeOther);
        }
        if (FILE* file = std::fopen(config.c_str(), "w")) {
            std::fprintf(file,
                         "<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>%s"
                         "<policy context=\"default\">%s<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                         "</policy></busconfig>\n",
                         directory_.path().toLocal8Bit().constData(),
                         services.isEmpty() ? "" : ("<servicedir>" + services.toStdString() + "</servicedir>").c_str(),
                         everyUser ? "<allow user=\"*\"/>" : "");
            std::fclose(file);
        }
        const std::string command =
            "dbus-daemon --config-file='" + config + "' --fork --print-address=1 --print-pid=1";
        if (FILE* started = ::popen(command.c_str(), "r")) {
            char address[512] = {};
            if (std::fgets(address, sizeof address, started) != nullptr) {
                address[std::strcspn(address, "\n")] = 0;
                ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
            }
            if (std::fscanf(started, "%d", &pid_) != 1) {
                pid_ = 0;
            }
            ::pclose(started);
        }
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
        }
    }

    const char* Address() const { return std::getenv("DBUS_SESSION_BUS_ADDRESS"); }

private:
    QTemporaryDir directory_;
    int pid_ = 0;
};


}  // namespace kestrova::testing
