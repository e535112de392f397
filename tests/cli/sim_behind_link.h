#pragma once

// turnscope-sim as its own program behind a link, for the tests that run turnscope-cli
// against it: started with the options given, stopped (SIGTERM) when it goes.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ts::cli {

class SimBehindLink {
  public:
    explicit SimBehindLink(QString link) : link_(std::move(link)) {}
    ~SimBehindLink() {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    SimBehindLink(const SimBehindLink&) = delete;
    SimBehindLink& operator=(const SimBehindLink&) = delete;

    bool start(const QStringList& options) {
        process_.start(QStringLiteral(TURNSCOPE_SIM), QStringList{"--link", link_} + options);
        if (!process_.waitForStarted(10000)) return false;
        // Its first line is the device: the link is in place by then.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(10000)) return false;
        }
        return true;
    }

  private:
    QString link_;
    QProcess process_;
};

}  // namespace ts::cli
