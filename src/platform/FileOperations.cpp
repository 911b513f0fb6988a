/*
 * Wrap the C library's rename and remove, encoding paths for the file system and returning 0 or
 * errno.
 */
#include "FileOperations.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

int RenameFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

int RemoveFile(const QString& path)
{
    return std::remove(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
}
