// One running instance per prefix: a file in the prefix locked while the
// first instance lives, and a local socket on which its main window hears a
// second start.
#pragma once

#include <QLocalServer>
#include <QObject>

#include <functional>
#include <memory>

#include "FileApi.h"
#include "QUARVELApp.h"

class CQtSingleInstance : public QObject, public ISingleInstance {
    Q_OBJECT
public:
    // The folder that holds the lock and (when the path is short enough) the socket.
    explicit CQtSingleInstance(const QString& folder);
    ~CQtSingleInstance() override;

    bool AlreadyRunning(const CString& exeName) override;
    bool ActivateFirstInstance(const CString& exeName) override;

    // The main window's side: answers second starts by calling the function.
    bool Listen(const CString& exeName, std::function<void()> activate);
    void StopListening();

private:
    QString SocketPath(const CString& exeName) const;
    QString m_folder;
    HANDLE m_lock = INVALID_HANDLE_VALUE;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_activate;
};
