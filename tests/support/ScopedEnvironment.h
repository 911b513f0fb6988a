/*
 * The saved state is taken once at construction, so Set and Unset within the scope change only the
 * live variable, and the destructor restores what was there before either.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

// Remembers an environment variable and puts it back, set or unset, when the scope ends.
class ScopedEnvironment final {
public:
    // FWasSet is read apart from FOld because qgetenv returns an empty array both for an unset
    // variable and for one set to empty.
    explicit ScopedEnvironment(const char* name) : FName(name), FWasSet(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {}
    ScopedEnvironment(const char* name, const QByteArray& value) : ScopedEnvironment(name) { Set(value); }
    ~ScopedEnvironment()
    {
        if (FWasSet)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const QByteArray& value) const { qputenv(FName, value); }
    void Unset() const { qunsetenv(FName); }

private:
    // Only the pointer is kept, so the name must outlive the object.
    const char* FName;
    bool FWasSet;
    QByteArray FOld;
};
