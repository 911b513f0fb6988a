/*
 * A per-test temporary folder fixture, plus the byte and time helpers the tests use on files in
 * it.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A fresh folder per test, removed afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return FFolder.filePath(name); }
    QString Folder() const { return FFolder.path(); }
    // ASSERT in SetUp stops the test at once when no temporary folder could be made.
    void SetUp() override { ASSERT_TRUE(FFolder.isValid()); }

private:
    // QTemporaryDir deletes the folder with its contents when the fixture is destroyed.
    QTemporaryDir FFolder;
};

void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);
void SetModificationTime(const QString& path, const QDateTime& time);
