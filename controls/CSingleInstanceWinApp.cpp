#include "controls/CSingleInstanceWinApp.h"

#include "core/Folders.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ZEVO::Core {

namespace {

// A later start's message: its length (32 bits), then its working folder and arguments. The
// running instance answers with a receipt; the later start then says that it ends and leaves its
// line to the running instance. Only a line so confirmed is acted on: a later start that gave up
// waiting for the receipt runs on its own, and the running instance drops its line.
//
// The longest line a later start can have: Linux starts a program with at most 6 MiB of arguments
// and environment, each string's terminating zero and pointer (9 bytes) counted. In the message a
// byte of an argument becomes at most one UTF-16 unit (2 bytes) and each argument has a 4-byte
// length, so the arguments take at most 12 MiB; the count and the working folder (PATH_MAX, 4096
// bytes) fit in the 16 KiB beyond.
constexpr std::uint32_t MaxMessageSize = (12u << 20) + (16u << 10);
// What the lines of all connections may take together until confirmed or dropped: four lines of
// the longest size, each with its declared length. Later starts take turns under the start lock,
// so one or two wait at a time; a connection whose line would go beyond this is dropped, and its
// later start runs on its own.
constexpr std::size_t HeldLineSize = 4 + std::size_t{MaxMessageSize};
constexpr std::size_t MaxHeldSize = 4 * HeldLineSize;
constexpr int ConnectTimeoutMs = 2000;
constexpr int ConnectRetryMs = 10;
// After a failed accept (out of descriptors): the connection waits in the backlog until a
// connection ends or its deadline drops it.
constexpr int AcceptRetryMs = 100;
constexpr int ListenBacklog = 50;
std::chrono::milliseconds HandOverDeadline{10000};
const char Receipt = '1';
const char Confirmation = '2';
// The property of a connection that holds the line it handed over until it is confirmed.
const char* const LineProperty = "handedLine";
// The property of a connection whose line has its room among the held bytes.
const char* const HeldProperty = "lineHeld";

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

// Holds an exclusive lock on a file for its scope; without the file it holds nothing. Without
// waiting, it holds the lock only when nobody else did. The file is this user's own regular file:
// a link or anything else planted at the path is neither followed nor locked.
class CStartLock
{
public:
    explicit CStartLock(const std::string& path, bool wait = true)
        : m_fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
        if (m_fd < 0) {
            m_error = std::strerror(errno);
            return;
        }
        struct stat status{};
        if (fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != getuid()) {
            m_error = "Not a file of this user";
            return;
        }
        int locked = -1;
        while ((locked = flock(m_fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        m_held = locked == 0;
        if (!m_held)
            m_error = std::strerror(errno);
    }
    ~CStartLock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CStartLock(const CStartLock&) = delete;
    CStartLock& operator=(const CStartLock&) = delete;

    bool IsHeld() const { return m_held; }
    // Why the lock is not held.
    const std::string& GetError() const { return m_error; }

private:
    int m_fd;
    bool m_held = false;
    std::string m_error;
};

bool IsPrivateFolder(const std::string& path)
{
    struct stat status{};
    if (lstat(path.c_str(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == getuid() && (status.st_mode & 077) == 0;
}

// Whether path fits a socket address as it is.
bool FitsSocketAddress(const std::string& path)
{
    return path.size() < sizeof(sockaddr_un::sun_path);
}

// The address of the socket at path, for binding or connecting while it lives. A path that does
// not fit a socket address (108 bytes) is reached through its folder, opened for the purpose and
// named by the descriptor's link in /proc/self/fd: the socket is the same file at the same path,
// in the same folder only this user can enter, for every start whatever the folder's length.
class CSocketAddress
{
public:
    explicit CSocketAddress(const std::string& path)
    {
        m_address.sun_family = AF_UNIX;
        if (FitsSocketAddress(path)) {
            std::memcpy(m_address.sun_path, path.c_str(), path.size() + 1);
            m_valid = true;
            return;
        }
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash + 1 == path.size()) {
            m_error = "Socket path too long";
            return;
        }
        // The folder itself, never a link in its place.
        m_folder = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_folder < 0) {
            m_error = std::strerror(errno);
            return;
        }
        const std::string reached = "/proc/self/fd/" + std::to_string(m_folder) + path.substr(slash);
        if (!FitsSocketAddress(reached)) {
            m_error = "Socket path too long";
            return;
        }
        std::memcpy(m_address.sun_path, reached.c_str(), reached.size() + 1);
        m_valid = true;
    }
    ~CSocketAddress()
    {
        if (m_folder >= 0)
            close(m_folder);
    }
    CSocketAddress(const CSocketAddress&) = delete;
    CSocketAddress& operator=(const CSocketAddress&) = delete;

    bool IsValid() const { return m_valid; }
    // Why there is no address.
    const std::string& GetError() const { return m_error; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    static constexpr socklen_t Size = sizeof(sockaddr_un);

private:
    sockaddr_un m_address{};
    int m_folder = -1;
    bool m_valid = false;
    std::string m_error;
};

// Listens at socketPath, in place of whatever socket is there (left by an instance that ended
// abnormally, or by one a later start found frozen): the socket is bound at the path itself, so
// every path serves whatever its length, and only this user may use it. Called under the start
// lock, so that no start of this program looks at the path between the removal and the listening.
// Answers the listening descriptor and the socket file's identity, or -1 with the reason in error.
int ListenAt(const std::string& socketPath, struct stat& made, std::string& error)
{
    const CSocketAddress address(socketPath);
    if (!address.IsValid()) {
        error = address.GetError();
        return -1;
    }
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return -1;
    }
    unlink(socketPath.c_str());
    if (bind(descriptor, address.Get(), CSocketAddress::Size) != 0) {
        error = std::strerror(errno);
        close(descriptor);
        return -1;
    }
    if (chmod(socketPath.c_str(), 0600) != 0 || lstat(socketPath.c_str(), &made) != 0
        || listen(descriptor, ListenBacklog) != 0) {
        error = std::strerror(errno);
        unlink(socketPath.c_str());
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// Ends a connection at once; its line, not acted on, is given back with it.
void Drop(QLocalSocket* socket)
{
    socket->setProperty(LineProperty, QVariant());
    socket->abort();
    socket->deleteLater();
}

} // namespace

CSingleInstanceWinApp::CSingleInstanceWinApp(int& argc, char** argv, const char* instanceId)
    : QApplication(argc, argv)
    , m_instanceId(instanceId != nullptr ? instanceId : "")
{
}

CSingleInstanceWinApp::~CSingleInstanceWinApp()
{
    StopServing();
}

void CSingleInstanceWinApp::SetHandOverDeadline(std::chrono::milliseconds deadline)
{
    HandOverDeadline = deadline;
}

std::string CSingleInstanceWinApp::GetInstanceFolder(const std::string& socketName, std::string* refused)
{
    const auto refuse = [refused](const std::string& reason) {
        if (refused != nullptr)
            *refused += (refused->empty() ? "" : " ") + reason + ".";
    };
    // Made when missing; it serves only as a folder of this user that only this user can enter.
    const auto isPrivate = [&refuse](const std::string& folder) {
        if ((mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && IsPrivateFolder(folder))
            return true;
        refuse("Folder " + folder + " is not a private folder of this user");
        return false;
    };
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool hasRuntime = runtime != nullptr && *runtime != '\0';
    if (hasRuntime) {
        const std::string folder = std::string(runtime) + "/Zevo";
        if (FitsSocketAddress(folder + "/" + socketName))
            return isPrivate(folder) ? folder : std::string();
        // Every start of the user decides alike, so they all meet in the state folder.
        refuse("Folder " + folder + " is too long for the socket " + socketName);
    }
    // Without a runtime folder: one in /tmp, which another user may have made first, and then one
    // in the user's own state folder, which no other user can take. A runtime folder too long for
    // the socket gives the state folder at once.
    const std::string shared = "/tmp/zevo-" + std::to_string(getuid());
    if (!hasRuntime && isPrivate(shared))
        return shared;
    std::string state;
    try {
        GetUserStateDir(state, "Zevo");
    } catch (const std::exception& error) {
        refuse(error.what());
        return std::string();
    }
    return isPrivate(state) ? state : std::string();
}

bool CSingleInstanceWinApp::InitInstance()
{
    std::string refused;
    const std::string folder = GetInstanceFolder(m_instanceId, &refused);
    if (folder.empty() || m_instanceId.empty()) {
        std::cerr << "No private folder for the instance socket: running on its own."
                  << (refused.empty() ? "" : " ") << refused << "\n";
        return true;
    }
    const std::string socketPath = folder + "/" + m_instanceId;

    // Two starts at once: looking for a running instance and listening are one step, so the
    // second start finds the first listening and hands its arguments over, and never replaces
    // the first one's socket with its own.
    const CStartLock lock(socketPath + ".lock");
    if (!lock.IsHeld())
        std::cerr << "Cannot lock " << socketPath << ".lock: " << lock.GetError() << "\n";
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    QLocalSocket running;
    if (ConnectToRunningInstance(running, socketPath)) {
        // Nothing is handed over for a line this start answers itself.
        if (AnswersItsOwnLine(arguments))
            return false;
        if (HandOver(running, arguments, QDir::currentPath().toStdString()))
            return false;
    }

    // Nobody answers: this instance takes the path.
    struct stat made{};
    std::string error;
    const int descriptor = ListenAt(socketPath, made, error);
    if (descriptor < 0) {
        std::cerr << "Cannot listen for later starts: " << error << "\n";
        return true;
    }
    m_listenDescriptor = descriptor;
    m_socketPath = socketPath;
    m_socketDevice = made.st_dev;
    m_socketInode = made.st_ino;
    m_listener = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_listener, &QSocketNotifier::activated, this, [this] { OnNewConnection(); });
    return true;
}

void CSingleInstanceWinApp::OnSecondInstance(const std::vector<std::string>&, const std::string&)
{
}

void CSingleInstanceWinApp::StopServing()
{
    if (m_listener == nullptr)
        return;
    // The socket file goes only while it is the one this instance made: a later start that found
    // this instance frozen has put its own there. It is looked at and removed while this
    // instance still listens, so that its file's inode number cannot have gone to another's
    // socket meanwhile; and under the start lock, so that no start puts its socket there between
    // the look and the removal. While a start holds the lock, the file is left, as a start
    // replaces a socket nobody listens at.
    {
        const CStartLock lock(m_socketPath + ".lock", false);
        struct stat status{};
        if (lock.IsHeld() && lstat(m_socketPath.c_str(), &status) == 0 && status.st_dev == m_socketDevice
            && status.st_ino == m_socketInode)
            unlink(m_socketPath.c_str());
    }
    // The connections it accepted go with it: a line not yet confirmed is dropped, and its later
    // start, whose confirmation then fails, runs on its own.
    delete m_listener;
    m_listener = nullptr;
    close(m_listenDescriptor);
    m_listenDescriptor = -1;
}

bool CSingleInstanceWinApp::HandToRunningInstance(const std::string& socketPath,
                                                  const std::vector<std::string>& arguments,
                                                  const std::string& workingFolder)
{
    QLocalSocket socket;
    return ConnectToRunningInstance(socket, socketPath) && HandOver(socket, arguments, workingFolder);
}

bool CSingleInstanceWinApp::ConnectToRunningInstance(QLocalSocket& socket, const std::string& socketPath)
{
    // Connected here rather than by the socket's own connect, which refuses the longest paths a
    // socket address holds and every longer one.
    const CSocketAddress address(socketPath);
    if (!address.IsValid())
        return false;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    // A full backlog (an instance that does not accept, or many starts at once) is waited out
    // for a while.
    QElapsedTimer waited;
    waited.start();
    int connected = -1;
    while ((connected = ::connect(descriptor, address.Get(), CSocketAddress::Size)) != 0
           && errno == EAGAIN && waited.elapsed() < ConnectTimeoutMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(ConnectRetryMs));
    if (connected != 0 || !socket.setSocketDescriptor(descriptor)) {
        close(descriptor);
        return false;
    }
    // The socket's folder is private, so this check only guards against a folder made
    // private after another user's server moved in.
    return PeerIsThisUser(socket);
}

bool CSingleInstanceWinApp::HandOver(QLocalSocket& socket, const std::vector<std::string>& arguments,
                                     const std::string& workingFolder)
{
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
    const auto deadline = static_cast<int>(HandOverDeadline.count());
    if (!socket.waitForBytesWritten(deadline))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(deadline)) {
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
    for (;;) {
        const int descriptor = accept4(m_listenDescriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // Out of descriptors or memory: listening goes on, and the connection is accepted
            // once a connection has ended.
            if (!m_acceptFailing)
                std::cerr << "Cannot accept a later start, trying again: " << std::strerror(errno) << "\n";
            m_acceptFailing = true;
            m_listener->setEnabled(false);
            QTimer::singleShot(AcceptRetryMs, m_listener, [listener = m_listener] { listener->setEnabled(true); });
            return;
        }
        m_acceptFailing = false;
        auto* socket = new QLocalSocket(m_listener);
        if (!socket->setSocketDescriptor(descriptor)) {
            close(descriptor);
            delete socket;
            continue;
        }
        // A confirmation read together with the connection's end still counts. A line not
        // confirmed goes with its connection.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (socket->bytesAvailable() > 0)
                OnReadyRead(socket);
            Drop(socket);
        });
        if (!PeerIsThisUser(*socket)) {
            Drop(socket);
            continue;
        }
        // A peer that does not complete its message in time is dropped, and so is one that does
        // not confirm its line in time after the receipt.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this, socket] { OnDeadline(socket); });
        deadline->start(HandOverDeadline);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void CSingleInstanceWinApp::OnDeadline(QLocalSocket* socket)
{
    // What the peer sent in time counts, even when this instance, held up by a long task, sees
    // the deadline before the data. Reading is shut first: a later start's write from now on
    // fails at its end, and it runs on its own. Then what came before is read and acted on.
    shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_RD);
    while (socket->state() == QLocalSocket::ConnectedState && socket->waitForReadyRead(0)) {
    }
    Drop(socket);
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
    if (!socket->property(HeldProperty).isValid()) {
        const std::size_t held = 4 + std::size_t{size};
        if (size > MaxMessageSize || m_heldBytes + held > MaxHeldSize) {
            Drop(socket);
            return;
        }
        m_heldBytes += held;
        socket->setProperty(HeldProperty, true);
        connect(socket, &QObject::destroyed, this, [this, held] { m_heldBytes -= held; });
    }
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(size))
        return;
    socket->read(4);
    const QByteArray body = socket->read(size);
    QStringList texts;
    QDataStream stream(body);
    stream >> texts;
    if (stream.status() != QDataStream::Ok || texts.isEmpty()) {
        Drop(socket);
        return;
    }
    socket->setProperty(LineProperty, texts);
    socket->write(&Receipt, 1);
    socket->flush();
    // The later start confirms as soon as it has the receipt.
    if (auto* deadline = socket->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        deadline->start(HandOverDeadline);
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
