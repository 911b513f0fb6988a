#include "PrivateLocalSocket.h"

#include "Exceptions.h"
#include "TempFiles.h"

#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// sun_path holds the path and its terminating zero byte.
constexpr qsizetype SocketPathLimit = sizeof(sockaddr_un::sun_path) - 1;

}  // namespace

TLocalSocketName PrivateLocalSocketName(const QString& fileName)
{
    try {
        const QString path = PrivateTempFolder() + u'/' + fileName;
        if (QFile::encodeName(path).size() <= SocketPathLimit)
            return {path, false};
    } catch (const Exception&) {
        // No private folder to be had: the abstract name below still works.
    }
    return {fileName + u'.' + QString::number(::getuid()), true};
}

bool LocalPeerIsThisUser(qintptr socketDescriptor)
{
    ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        length != sizeof peer)
        return false;
    return peer.uid == ::getuid();
}
