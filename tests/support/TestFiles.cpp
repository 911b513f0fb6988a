/*
 * File helpers for tests: a failed write or time change becomes a GoogleTest failure, a failed
 * read returns an empty array.
 */
#include "TestFiles.h"

#include <QFile>

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void SetModificationTime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    // The file is opened read-only only to get a handle that setFileTime needs.
    if (!file.open(QIODevice::ReadOnly) || !file.setFileTime(time, QFileDevice::FileModificationTime))
        ADD_FAILURE() << "cannot set the time of " << path.toStdString();
}
