#pragma once

#include <QString>
#include <QStringList>

inline constexpr char ReadyEventPrefix[] = "Local\\Qelbix-Ready-";

// The name after the first argument starting with "--update-ready=" (case-sensitive), else "".
QString ReadyEventName(const QStringList& arguments);
// A readiness name is given, or "--skip-self-update" (exactly) is.
bool SelfUpdateSuppressed(const QStringList& arguments);
// Sets the readiness event when its name has the prefix and it exists; logs "self-update ready".
void SignalUpdateReady(const QStringList& arguments);
