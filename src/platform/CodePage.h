#pragma once

#include <QByteArray>
#include <QString>

// Decodes bytes of a single-byte code page known to iconv (such as "CP1251"); bytes that the
// code page does not define become U+FFFD.
QString DecodeCodePage(const QByteArray& bytes, const char* codePage);

// The system's 8-bit code page: the locale's character set when that is a single-byte one,
// else Windows' Western page CP1252, the page of files written by older Windows versions.
QByteArray SystemAnsiCodePage();

QString DecodeAnsi(const QByteArray& bytes);

// Text whose encoding a byte-order mark names (UTF-8 without one); the mark itself is dropped.
QString DecodeMarkedText(const QByteArray& bytes);
