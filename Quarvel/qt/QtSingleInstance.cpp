/*
 * Keeps one running instance per prefix folder. AlreadyRunning takes an exclusive lock on
 * <exe>.lock in the folder and keeps the handle in m_lock until destruction, so a later start on
 * the same folder finds the lock held. That later start calls ActivateFirstInstance, which
 * connects to the local socket, sends "activate" and waits for "ok". The first instance answers
 * through Listen, whose server calls the stored function for each "activate" line. Both sides
 * build the path with SocketPath, so they meet when folder and exe name match.
 */
#include "QtSingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

namespace {
// Milliseconds the second start waits, first for the connection and then for each chunk of the
// answer.
const int kAnswerWaitMs = 3000;
// Unix socket paths have a short limit.
const int kMaxSocketPath = 100;
} // namespace

CQtSingleInstance::CQtSingleInstance(const QString& folder) : m_folder(folder) {}

CQtSingleInstance::~CQtSingleInstance()
{
    // Closing the lock handle gives up the lock, so the next start on this prefix can become the
    // first instance.
    StopListening();
    if (m_lock != INVALID_HANDLE_VALUE)
        CloseHandle(m_lock);
}

// The socket sits next to the lock as <exe>.sock when that path is at most 100 local 8-bit bytes.
// Otherwise it goes to the temp folder as <exe>-<16 hex digits>.sock, the digits being the start
// of the SHA-1 of the long path, so one folder and name always give the same short path.
QString CQtSingleInstance::SocketPath(const CString& exeName) const
{
    const QString name = QString::fromUtf8(exeName.GetString());
    const QString inPrefix = QDir(m_folder).absoluteFilePath(name + ".sock");
    if (inPrefix.toLocal8Bit().size() <= kMaxSocketPath)
        return inPrefix;
    const QByteArray hash = QCryptographicHash::hash(inPrefix.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(QDir::tempPath()).absoluteFilePath(name + "-" + QString::fromLatin1(hash) + ".sock");
}

bool CQtSingleInstance::AlreadyRunning(const CString& exeName)
{
    // On a first start the folder may not exist; mkpath creates it with its parents.
    QDir().mkpath(m_folder);
    const QByteArray path = QDir(m_folder).absoluteFilePath(QString::fromUtf8(exeName.GetString()) + ".lock").toUtf8();
    // The lock goes with the process however it ends; taking it writes nothing
    // to the disk.
    HANDLE lock = CreateFile(path.constData(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A lock file that cannot be opened counts as held: never two instances on one prefix.
    if (lock == INVALID_HANDLE_VALUE)
        return true;
    OVERLAPPED whole{};
    // Locks the largest range a 64-bit length allows, from offset 0, and does not wait: if another
    // process holds it the call fails at once and this start is the second one.
    if (!LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, &whole)) {
        CloseHandle(lock);
        return true;
    }
    // Only one lock handle is kept; an earlier one from a repeated call is closed.
    if (m_lock != INVALID_HANDLE_VALUE)
        CloseHandle(m_lock);
    m_lock = lock;
    return false;
}

// True only when the first instance answers "ok"; false when no connection is made within the wait
// or any other answer comes.
bool CQtSingleInstance::ActivateFirstInstance(const CString& exeName)
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath(exeName));
    if (!socket.waitForConnected(kAnswerWaitMs))
        return false;
    socket.write("activate\n");
    socket.flush();
    // The loop has no body: it waits until the 3 bytes of "ok\n" are in, or a wait passes with
    // nothing new.
    while (socket.bytesAvailable() < 3 && socket.waitForReadyRead(kAnswerWaitMs)) {
    }
    return socket.readLine().trimmed() == "ok";
}

bool CQtSingleInstance::Listen(const CString& exeName, std::function<void()> activate)
{
    // Stored before listening, so the first connection already finds the function.
    m_activate = std::move(activate);
    const QString path = SocketPath(exeName);
    // We hold the lock, so a socket file left behind is no one's.
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // On failure m_server is left null, so StopListening later does nothing.
    if (!m_server->listen(path)) {
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        // Takes every pending client in one signal. Each client deletes itself once it
        // disconnects.
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // A partial line stays buffered until the next readyRead completes it.
                if (!client->canReadLine())
                    return;
                // Any other line is hung up on without an answer, which ActivateFirstInstance
                // reads as false.
                if (client->readLine().trimmed() != "activate") {
                    client->disconnectFromServer();
                    return;
                }
                if (m_activate)
                    m_activate();
                // "ok" is sent after the function has run, so true from ActivateFirstInstance
                // means the activation already happened.
                client->write("ok\n");
                client->flush();
                client->disconnectFromServer();
            });
        }
    });
    return true;
}

void CQtSingleInstance::StopListening()
{
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
}
