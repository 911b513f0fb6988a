#pragma once

#include <QString>
#include <QtGlobal>

// Where a local socket of this user lives. A socket file in the private temporary folder when its
// path fits a socket address; otherwise (a long TMPDIR, no private runtime folder) an abstract
// name that carries the user id. Anyone may bind or connect to an abstract name, so both ends
// check who is at the other end with LocalPeerIsThisUser.
struct TLocalSocketName {
    QString Name;           // a full path, or the abstract name without its leading zero byte
    bool Abstract = false;
};

TLocalSocketName PrivateLocalSocketName(const QString& fileName);

// True when the process at the other end of the connected local socket runs as this user.
bool LocalPeerIsThisUser(qintptr socketDescriptor);
