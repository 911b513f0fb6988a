/*
 * Builds a catalogue of products on the loopback server for each test, with an installation folder
 * beside it, and records how file rows change. ScriptProduct publishes each file and returns a
 * Product element. BundleProduct also packs the files into one archive with BuildZip, publishes it
 * and passes the archive attributes to ScriptProduct. The Publish*Manifest methods wrap such
 * elements into the manifests that are read later. WithSha256 is read at the moment each element
 * is written, so it must be set before the products are built. WorkflowEngineTest adds a workflow
 * state on top, tied to a settings file in the installation folder and to a recording view.
 */
#include "WorkflowFixture.h"

#include "TestFiles.h"
#include "check/FileRowsModel.h"
#include "check/Sha256Hash.h"
#include "shell/Diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void TZipStateLog::Attach(TFileRowsModel& rows)
{
    // Each call drops the previous connection first, so the log follows only the model attached
    // last.
    QObject::disconnect(FConnection);
    FConnection = QObject::connect(&rows, &QAbstractItemModel::dataChanged, [this, &rows] {
        if (!rows.HasZipStates())
            return;
        // Every row is read on every change, not just the changed range. A state is appended only
        // when it differs from that row's last one, so repeats collapse: a row seen as 0, 0, 1, 1,
        // 2 logs [0, 1, 2].
        for (int row = 0; row < rows.Count(); ++row) {
            const QString name = rows.Name(row);
            const int state = rows.ZipState(name);
            QList<int>& states = FStates[name];
            if (states.isEmpty() || states.last() != state)
                states.append(state);
        }
    });
}

void WorkflowFixture::SetUp()
{
    // The base set-up comes first, because Local and Installed build on its folder.
    LoopbackServerTest::SetUp();
    // The settings folder must exist before WorkflowEngineTest opens its settings file there.
    QDir().mkpath(Installed(QStringLiteral("Settings")));
    // Points XDG_CACHE_HOME into the fixture, so the work folders land below CacheFolder.
    FCacheHome.Set(QFile::encodeName(Local(QStringLiteral("cache"))));
}

QStringList WorkflowFixture::CacheEntries() const
{
    // Hidden and system entries are counted, so anything left behind shows up; "." and ".." are
    // not.
    return QDir(CacheFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString WorkflowFixture::BundleUrl(const QString& name) const
{
    // The name is lower-cased and every character that is no letter or digit becomes "-": "My Game
    // 2" gives "/zip/my-game-2.zip". Names that differ only in case or punctuation map to the same
    // URL.
    QString slug;
    for (const QChar c : name.toLower())
        slug += c.isLetterOrNumber() ? c : u'-';
    return QStringLiteral("/zip/") + slug + QStringLiteral(".zip");
}

QString WorkflowFixture::BundleProduct(const QString& name, const QList<TTestFile>& files,
                                       const std::function<void(QList<TZipMember>&)>& change,
                                       const std::function<void(TZipBytes&)>& edit)
{
    QList<TZipMember> members;
    for (const TTestFile& file : files)
        members.append({file.Save.toUtf8(), file.Bytes});
    if (change)
        change(members);
    const QString archive = Local(QStringLiteral("bundle-being-built.zip"));
    BuildZip(archive, members);
    // edit works on the built file, and Save writes it back before it is read. So zipSize and both
    // hashes describe the edited bytes.
    if (edit) {
        TZipBytes bytes(archive);
        edit(bytes);
        bytes.Save();
    }
    const QByteArray bytes = ReadBytes(archive);
    // Only the published copy of the archive remains.
    QFile::remove(archive);
    const QString hash = Publish(BundleUrl(name), bytes);
    // ScriptProduct still publishes every file on its own, so the product is reachable both file
    // by file and as one archive.
    return ScriptProduct(name, files, QStringLiteral("en"),
                         QStringLiteral("zipUrl=\"%1\" zipSize=\"%2\" zipHash=\"%3\"").arg(BundleUrl(name)).arg(bytes.size()).arg(hash) +
                             (WithSha256 ? QStringLiteral(" zipSha256=\"%1\"").arg(Sha256Of(bytes)) : QString()));
}

QString WorkflowFixture::Xml(const QString& text)
{
    // toHtmlEscaped covers &, <, > and the double quote. Escaping the apostrophe as well lets the
    // text sit in either kind of attribute quote: "Tom's & Co" gives "Tom&apos;s &amp; Co".
    return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&apos;"));
}

QByteArray WorkflowFixture::Content(const QString& seed, int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    // The seed is repeated with "#" after each copy and then cut to size: seed "ab" with size 7
    // gives "ab#ab#a". The "#" keeps the pattern non-empty, so an empty seed still ends the loop.
    const QByteArray pattern = seed.toUtf8() + '#';
    while (bytes.size() < size)
        bytes += pattern;
    bytes.truncate(size);
    return bytes;
}

QString WorkflowFixture::Sha256Of(const QByteArray& bytes)
{
    TSha256Hash hash;
    hash.Update(bytes.constData(), static_cast<size_t>(bytes.size()));
    return hash.FinalText();
}

QString WorkflowFixture::Sha256Attribute(const QByteArray& bytes) const
{
    return WithSha256 ? QStringLiteral(" sha256=\"%1\"").arg(Sha256Of(bytes)) : QString();
}

QString WorkflowFixture::ScriptProduct(const QString& name, const QList<TTestFile>& files, const QString& language,
                                       const QString& attributes)
{
    QString slug;
    for (const QChar c : name.toLower())
        slug += c.isLetterOrNumber() ? c : u'-';
    QString element = QStringLiteral("<Product name=\"%1\" language=\"%2\" %3>").arg(Xml(name), Xml(language), attributes);
    for (const TTestFile& file : files) {
        // A file without its own Url is served at "/scripts/<slug>/<Save>", with the slug made as
        // in BundleUrl.
        const QString url = file.Url.isEmpty() ? QStringLiteral("/scripts/") + slug + u'/' + file.Save : file.Url;
        const QString hash = Publish(url, file.Bytes);
        // A SizeText lets a test publish a size that differs from the real byte count.
        const QString size = file.SizeText.isEmpty() ? QString::number(file.Bytes.size()) : file.SizeText;
        element += QStringLiteral("<File save=\"%1\" size=\"%2\" hash=\"%3\" url=\"%4\"%5/>")
                       .arg(Xml(file.Save), Xml(size), hash, Xml(url), Sha256Attribute(file.Bytes));
    }
    return element + QStringLiteral("</Product>");
}

void WorkflowFixture::PublishScriptsManifest(const QStringList& products, bool withProducts)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><Updater/>");
    // With withProducts false, the Products element is left out entirely; an empty list gives an
    // empty Products element instead.
    if (withProducts)
        text += QStringLiteral("<Products>") + products.join(QString()) + QStringLiteral("</Products>");
    Publish(QStringLiteral("/updater.xml"), (text + QStringLiteral("</Config>")).toUtf8());
}

void WorkflowFixture::PublishBotManifest(const QList<TTestFile>& files, const QString& news)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><PROJECTS><PR0><PName Value=\"Kestrovan(en)\"/>");
    if (!news.isEmpty())
        text += QStringLiteral("<PNews Value=\"%1\"/>").arg(Xml(news));
    int index = 0;
    for (const TTestFile& file : files) {
        const QString url = file.Url.isEmpty() ? file.Save : file.Url;
        const QString hash = Publish(QStringLiteral("/update/xbt/") + url, file.Bytes);
        // "-" drops the Size attribute, an empty SizeText gives the real size, and any other text
        // is written as given.
        const QString size = file.SizeText == QLatin1String("-")
                                 ? QString()
                                 : QStringLiteral(" Size=\"%1\"").arg(file.SizeText.isEmpty() ? QString::number(file.Bytes.size()) : Xml(file.SizeText));
        text += QStringLiteral("<FILE%1 UrlName=\"%2\" SaveName=\"%3\"%4 Hash=\"%5\"%6/>")
                    .arg(index++)
                    .arg(Xml(url), Xml(QStringLiteral("{AppDir}/") + file.Save), size, hash, Sha256Attribute(file.Bytes));
    }
    Publish(QStringLiteral("/update/xbt/updater.xml"), (text + QStringLiteral("</PR0></PROJECTS>")).toUtf8());
}

void WorkflowFixture::PublishBotExecutable(const QString& save, const QByteArray& bytes)
{
    // Only the file name of save goes into the URL: "bin/bot.exe" is served at "/bot/bot.exe".
    const QString url = QStringLiteral("/bot/") + QFileInfo(save).fileName();
    const QString hash = Publish(url, bytes);
    // An entry for language "de", whose values match no published file, comes before the "en"
    // entry. A reader that takes the first entry instead of the "en" one therefore fails. Each
    // .arg fills the lowest remaining placeholder: save goes into %1, the size into %2, then hash,
    // url and the attribute into %3 to %5.
    Publish(QStringLiteral("/kestrovanUpdater.xml"),
            QStringLiteral("<?xml version=\"1.0\"?><Config><Kestrovan><Executable language=\"de\" save=\"other.exe\" size=\"1\" "
                           "hash=\"1\" url=\"/x\"/><Executable language=\"en\" save=\"%1\" size=\"%2\" hash=\"%3\" url=\"%4\"%5/>"
                           "</Kestrovan></Config>")
                .arg(Xml(save))
                .arg(bytes.size())
                .arg(hash, url, Sha256Attribute(bytes))
                .toUtf8());
}

void WorkflowFixture::Install(const QString& relative, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(Installed(relative)).absolutePath());
    WriteBytes(Installed(relative), bytes);
}

void WorkflowEngineTest::SetUp()
{
    WorkflowFixture::SetUp();
    Settings = std::make_unique<TLocalSettings>(SettingsFile());
    State = std::make_unique<TWorkflowState>();
    // State keeps only a raw pointer to Settings, so Settings must outlive State.
    State->Config = Settings.get();
    State->UpdaterFolder = InstallFolder();
    // Manifest errors reach the recording view, where tests can read them.
    State->Manifests.SetErrorSink([this](const QString& message, const QString& detail) { View.ShowErrorStatus(message, detail); });
}

void WorkflowEngineTest::TearDown()
{
    // State is released before Settings because it points into it; the base tear-down comes last.
    State.reset();
    Settings.reset();
    WorkflowFixture::TearDown();
}

void WorkflowEngineTest::Select(const QString& name, TProductTag tag)
{
    // A product already in the list keeps the tag it was added with; tag applies only to a new
    // one.
    if (State->Products.IndexOf(name) < 0)
        State->Products.Add(name, tag);
    State->Products.Select(State->Products.IndexOf(name));
}

QStringList WorkflowEngineTest::RowNames() const
{
    QStringList names;
    for (int row = 0; row < State->Files.Count(); ++row)
        names << State->Files.Name(row);
    return names;
}

QString WorkflowEngineTest::DiagnosticsLog() const
{
    return QString::fromUtf8(ReadBytes(DiagnosticsLogPath()));
}
