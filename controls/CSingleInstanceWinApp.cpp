#include "controls/CSingleInstanceWinApp.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZEVO::Core {

namespace {

// A later start's message: its length (32 bits), then its working folder and arguments. The
// running instance answers with a receipt; the later start then says that it ends and leaves its
// line to the running instance. Only a line so confirmed is acted on: a later start that gave up
// waiting for the receipt runs on its own, and the running instance drops its line.
constexpr std::uint32_t MaxMessageSize = 1u << 20;
constexpr int ConnectTimeoutMs = 2000;
constexpr int ReceiptTimeoutMs = 10000;
const char Receipt = '1';
const char Confirmation = '2';
// The property of a connection that holds the line it handed over until it is confirmed.
const char* const LineProperty = "handedLine";

bool PeerIsThisUser(const QLocalSocket& socket)
{
    struct ucred credentials{};
    socklen_t length = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0
        || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

// Holds an exclusive lock on a file for its scope; without the file it holds nothing.
class CStartLock
{
public:
    explicit CStartLock(const std::string& path)
        : m_fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~CStartLock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CStartLock(const CStartLock&) = delete;
    CStartLock& operator=(const CStartLock&) = delete;

private:
    int m_fd;
};

bool IsPrivateFolder(const std::string& path)
{
    struct stat status{};
    if (lstat(path.c_str(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == getuid() && (status.st_mode & 077) == 0;
}

} // namespace

CSingleInstanceWinApp::CSingleInstanceWinApp(int& argc, char** argv, const char* instanceId)
    : QApplication(argc, argv)
    , m_instanceId(instanceId != nullptr ? instanceId : "")
{
}

CSingleInstanceWinApp::~CSingleInstanceWinApp() = default;

std::string CSingleInstanceWinApp::GetInstanceFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime != nullptr && *runtime != '\0'
        ? std::string(runtime) + "/Zevo"
        : "/tmp/zevo-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    return IsPrivateFolder(folder) ? folder : std::string();
}

bool CSingleInstanceWinApp::InitInstance()
{
    const std::string folder = GetInstanceFolder();
    if (folder.empty() || m_instanceId.empty()) {
        std::cerr << "No private folder for the instance socket: running on its own.\n";
        return true;
    }
    const std::string socketPath = folder + "/" + m_instanceId;

    // Two starts at once: looking for a running instance and listening are one step, so the
    // second start finds the first listening and hands its arguments over, and never replaces
    // the first one's socket with its own.
    const CStartLock lock(socketPath + ".lock");
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    if (HandToRunningInstance(socketPath, arguments, QDir::currentPath().toStdString()))
        return false;

    // Nobody answers: a socket left by an instance that ended abnormally is replaced.
    QLocalServer::removeServer(QString::fromStdString(socketPath));
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(QString::fromStdString(socketPath))) {
        std::cerr << "Cannot listen for later starts: "
                  << server->errorString().toStdString() << "\n";
        delete server;
        return true;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, [this] { OnNewConnection(); });
    return true;
}

void CSingleInstanceWinApp::OnSecondInstance(const std::vector<std::string>&, const std::string&)
{
}

void CSingleInstanceWinApp::StopServing()
{
    if (m_server == nullptr)
        return;
    // Closing removes the socket file; the connections it accepted go with it.
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

bool CSingleInstanceWinApp::HandToRunningInstance(const std::string& socketPath,
                                                  const std::vector<std::string>& arguments,
                                                  const std::string& workingFolder)
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return false;
    // The socket's folder is private, so this check only guards against a folder made
    // private after another user's server moved in.
    if (!PeerIsThisUser(socket))
        return false;

    QByteArray body;
    {
        QDataStream stream(&body, QIODevice::WriteOnly);
        QStringList texts{QString::fromStdString(workingFolder)};
        for (const std::string& argument : arguments)
            texts << QString::fromStdString(argument);
        stream << texts;
    }
    if (static_cast<std::uint64_t>(body.size()) > MaxMessageSize)
        return false;
    QByteArray message;
    QDataStream(&message, QIODevice::WriteOnly) << static_cast<quint32>(body.size());
    message += body;
    socket.write(message);
    if (!socket.waitForBytesWritten(ReceiptTimeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(ReceiptTimeoutMs)) {
            // Given up: the line is withdrawn with the connection, and this start runs on its own.
            socket.abort();
            return false;
        }
    }
    char receipt = 0;
    if (socket.read(&receipt, 1) != 1 || receipt != Receipt)
        return false;
    // The decision is this one write: once its byte is in the connection the running instance
    // acts on the line, even when it reads the byte only after this start has ended. Written past
    // the socket's buffer, so that what was written is known for sure.
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    ssize_t written = -1;
    do
        written = ::send(descriptor, &Confirmation, 1, MSG_NOSIGNAL);
    while (written < 0 && errno == EINTR);
    return written == 1;
}

void CSingleInstanceWinApp::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // A confirmation read together with the connection's end still counts.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (socket->bytesAvailable() > 0)
                OnReadyRead(socket);
            socket->deleteLater();
        });
        if (!PeerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        // A peer that never completes its message is dropped. Once the receipt has gone, the
        // later start alone decides: it confirms the line or withdraws it by ending the connection.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
        deadline->start(ReceiptTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void CSingleInstanceWinApp::OnReadyRead(QLocalSocket* socket)
{
    // The line waiting for its confirmation, kept with its connection.
    const QVariant line = socket->property(LineProperty);
    if (line.isValid()) {
        char confirmation = 0;
        if (socket->read(&confirmation, 1) != 1)
            return;
        socket->setProperty(LineProperty, QVariant());
        socket->disconnectFromServer();
        if (confirmation == Confirmation)
            ActOn(line.toStringList());
        return;
    }
    if (socket->bytesAvailable() < 4)
        return;
    quint32 size = 0;
    QDataStream(socket->peek(4)) >> size;
    if (size > MaxMessageSize) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(size))
        return;
    socket->read(4);
    const QByteArray body = socket->read(size);
    QStringList texts;
    QDataStream stream(body);
    stream >> texts;
    if (stream.status() != QDataStream::Ok || texts.isEmpty()) {
        socket->abort();
        return;
    }
    for (QTimer* deadline : socket->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        deadline->stop();
    socket->setProperty(LineProperty, texts);
    socket->write(&Receipt, 1);
    socket->flush();
    // A confirmation that came with the message is read now.
    if (socket->bytesAvailable() > 0)
        OnReadyRead(socket);
}

void CSingleInstanceWinApp::ActOn(QStringList texts)
{
    const std::string workingFolder = texts.takeFirst().toStdString();
    std::vector<std::string> arguments;
    for (const QString& text : texts)
        arguments.push_back(text.toStdString());
    // Acted on from the event loop, so a dialog the later start opens never keeps the other
    // process waiting.
    QTimer::singleShot(0, this, [this, arguments, workingFolder] {
        OnSecondInstance(arguments, workingFolder);
    });
}

} // namespace ZEVO::Core
