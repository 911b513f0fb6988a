/*
 * Keeps the newest accepted signing time of each manifest in the local settings and refuses
 * manifests signed earlier. MinimumTime supplies the bound, and CheckNotRolledBack tests a
 * candidate against it. Accept reads the stored value again, tests against it and writes only a
 * newer time.
 */
#include "ManifestSigningTimes.h"

#include "platform/Exceptions.h"
#include "shell/LocalSettingsUnit.h"
#include "shell/UiLanguages.h"

#include <QDateTime>

namespace {

QString TimeText(int64_t unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

}  // namespace

int64_t TManifestSigningTimes::MinimumTime(const QString& host, const QString& path) const
{
    bool ok = false;
    const qlonglong value = FSettings
                                .ReadString(SettingKeys::ManifestSignaturesSection, SettingKeys::ManifestSignedAtKey(host, path),
                                            QString())
                                .toLongLong(&ok);
    // A missing, non-numeric, zero or negative stored value gives 0, so no rollback check applies.
    return ok && value > 0 ? value : 0;
}

void TManifestSigningTimes::Accept(const QString& host, const QString& path, int64_t signedAt)
{
    const int64_t minimum = MinimumTime(host, path);
    CheckNotRolledBack(minimum, signedAt);
    // An equal time passes the check but is not written again.
    if (signedAt > minimum)
        FSettings.WriteString(SettingKeys::ManifestSignaturesSection, SettingKeys::ManifestSignedAtKey(host, path),
                              QString::number(signedAt));
}

void CheckNotRolledBack(int64_t minimumTime, int64_t signedAt)
{
    if (signedAt < minimumTime)
        throw Exception(Translate(QStringLiteral("The server sent an older signed manifest (signed %1) than one already "
                                                 "accepted (signed %2); it is refused so that no update can be rolled back."))
                            .arg(TimeText(signedAt), TimeText(minimumTime)));
}
