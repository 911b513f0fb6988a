#pragma once

#include "LoopbackServerTest.h"
#include "ScopedEnvironment.h"
#include "ZipFixture.h"
#include "check/FileRows.h"
#include "shell/LocalSettingsUnit.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TFileRowsModel;

// Every full-ZIP state each file row took, in order, read from the file rows as they change.
class TZipStateLog {
public:
    TZipStateLog() = default;
    ~TZipStateLog() { QObject::disconnect(FConnection); }
    TZipStateLog(const TZipStateLog&) = delete;
    TZipStateLog& operator=(const TZipStateLog&) = delete;

    void Attach(TFileRowsModel& rows);
    QList<int> Of(const QString& name) const { return FStates.value(name); }
    QMap<QString, QList<int>> All() const { return FStates; }

private:
    QMap<QString, QList<int>> FStates;
    QMetaObject::Connection FConnection;
};

// A catalogue on the loopback server, built per test, and an installation folder beside it.
class WorkflowFixture : public LoopbackServerTest {
protected:
    struct TTestFile {
        QString Save;          // relative path as the manifest writes it
        QByteArray Bytes;
        QString Url = {};      // path on the server; by default below the product's folder
        QString SizeText = {}; // the size attribute; by default the real size
    };

    void SetUp() override;

    // The product's files published on the server, and its "Product" element.
    QString ScriptProduct(const QString& name, const QList<TTestFile>& files, const QString& language = QStringLiteral("en"),
                          const QString& attributes = {});
    // A product whose files are also published as one full ZIP archive (change edits the entries
    // before the archive is built, edit the archive's bytes after), and its "Product" element with
    // "zipUrl", "zipSize" and "zipHash".
    QString BundleProduct(const QString& name, const QList<TTestFile>& files,
                          const std::function<void(QList<TZipMember>&)>& change = {},
                          const std::function<void(TZipBytes&)>& edit = {});
    QString BundleUrl(const QString& name) const;
    // "/updater.xml" with these "Product" elements (or without "Products" at all).
    void PublishScriptsManifest(const QStringList& products, bool withProducts = true);
    // The bot's files published below "/update/xbt/", and "/update/xbt/updater.xml" listing them
    // with "{AppDir}/" in front of each path. A SizeText of "-" leaves "Size" out.
    void PublishBotManifest(const QList<TTestFile>& files, const QString& news = {});
    // "/kestrovanUpdater.xml" and the executable on the scripts server.
    void PublishBotExecutable(const QString& save, const QByteArray& bytes);

    // The folder the products are installed in (the updater's own folder).
    QString InstallFolder() const { return Local(QStringLiteral("install")); }
    QString Installed(const QString& relative) const { return InstallFolder() + u'/' + relative; }
    void Install(const QString& relative, const QByteArray& bytes);
    QString SettingsFile() const { return Installed(QStringLiteral("Settings/updaterConfig.xml")); }
    // The private cache folder of the full ZIP's work folders ($XDG_CACHE_HOME points into the
    // fixture), and what is in it.
    QString CacheFolder() const { return Local(QStringLiteral("cache/QelbixUpdater")); }
    QStringList CacheEntries() const;

    static QString Xml(const QString& text);
    static QByteArray Content(const QString& seed, int size);

    static QString Sha256Of(const QByteArray& bytes);

    // The manifests published from now on give every file its SHA-256 ("sha256", "zipSha256" for a
    // full ZIP), as a signed catalogue does.
    bool WithSha256 = false;

private:
    ScopedEnvironment FCacheHome{"XDG_CACHE_HOME"};

    // The " sha256=..." attribute of a file when WithSha256 is set.
    QString Sha256Attribute(const QByteArray& bytes) const;
};

#include "RecordingView.h"
#include "shell/WorkflowState.h"

// The workflows' engine with a recording front end: settings and products installed below the
// fixture's installation folder.
class WorkflowEngineTest : public WorkflowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts the product into the list (when missing) and selects it.
    void Select(const QString& name, TProductTag tag = ptScript);
    QStringList RowNames() const;
    QString DiagnosticsLog() const;

    std::unique_ptr<TLocalSettings> Settings;
    std::unique_ptr<TWorkflowState> State;
    TRecordingView View;
};
