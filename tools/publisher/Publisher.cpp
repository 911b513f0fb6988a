// Publishes a folder tree as the update servers' content: manifests with sizes and CRC-32 values,
// the files themselves, one full ZIP archive per script product and the availability file.
//
// Source layout:
//   SOURCE/bot/...                      files of the bot product (relative paths kept)
//   SOURCE/bot/news.txt                 optional news of the bot (not published as a file)
//   SOURCE/scripts/<product name>/...   files of one script product
//   SOURCE/scripts/<product name>/news.txt   optional news ("|" or line breaks for new lines)
//   SOURCE/updater/...                  the updater's own files (listed under "Updater")
//
// Every file entry also carries its SHA-256 ("sha256", "zipSha256" for a product's archive). With
// a minisign secret key each of the four manifests gets a ".minisig" signature beside it.
//
// Usage: publish-catalogue --source SOURCE --content CONTENT [--demo]
//                          [--sign-key SECRET_KEY [--sign-password-file FILE]]
//   --demo first writes a demonstration catalogue into SOURCE.
#include "ManifestSigner.h"
#include "check/FileHash.h"
#include "check/Sha256Hash.h"
#include "platform/Clock.h"
#include "servers/ManifestSignature.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>
#include <zip.h>

#include <cstdio>
#include <memory>
#include <random>

namespace {

// One published file as the manifests describe it; PublishFolder fills it, and WriteZip and every
// manifest builder read it.
struct TPublishedFile {
    QString Save;  // relative destination path with "/" separators
    QString Url;   // path on the server
    qint64 Size = 0;
    // Text form of FileHash over the source file, as HashText renders it.
    QString Hash;
    // Text returned by FileSha256 for the source file.
    QString Sha256;
};

// Lowercases the name, turns every character that is not a letter or digit into '-', then
// collapses runs of '-'. "Vyrd (North) - Map pack" becomes "vyrd-north-map-pack", and "Vyrd
// (East)" becomes "vyrd-east-", keeping the trailing dash.
QString Slug(const QString& name)
{
    QString slug;
    for (const QChar c : name.toLower())
        slug += c.isLetterOrNumber() ? c : u'-';
    // One replace pass only halves a run, turning "----" into "--", so it repeats until no pair is
    // left.
    while (slug.contains(QLatin1String("--")))
        slug.replace(QLatin1String("--"), QLatin1String("-"));
    return slug;
}

// Parent folders are created first; a failed open or short write throws, and main reports it.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The same seed always yields the same bytes, so demo files and their hashes repeat from run to
// run; each byte is the low 8 bits of one generator output.
QByteArray RandomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// Copies the files of one source folder to the content folder below urlBase.
QList<TPublishedFile> PublishFolder(const QString& source, const QString& content, const QString& urlBase)
{
    QList<TPublishedFile> files;
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    QStringList relatives;
    // Paths are gathered first and sorted case-insensitively, so manifest entries, FILE numbering
    // and archive order do not depend on directory iteration order.
    while (it.hasNext())
        relatives << QDir(source).relativeFilePath(it.next());
    relatives.sort(Qt::CaseInsensitive);
    for (const QString& relative : relatives) {
        // Only the top-level news.txt is skipped; one in a subfolder has a longer relative path
        // and is published like any file.
        if (relative == QLatin1String("news.txt"))
            continue;
        const QString from = source + u'/' + relative;
        TPublishedFile file;
        file.Save = relative;
        file.Url = urlBase + u'/' + relative;
        // Size and both hashes are taken from the source file, not from the copy in the content
        // folder.
        file.Size = QFileInfo(from).size();
        file.Hash = HashText(FileHash(from));
        file.Sha256 = FileSha256(from);
        QDir().mkpath(QFileInfo(content + file.Url).absolutePath());
        // QFile::copy does not overwrite an existing file, so the copy from an earlier run is
        // removed first.
        QFile::remove(content + file.Url);
        QFile::copy(from, content + file.Url);
        files << file;
    }
    return files;
}

QString News(const QString& folder)
{
    QFile file(folder + QStringLiteral("/news.txt"));
    // A missing or unreadable news.txt gives an empty string; otherwise the text is trimmed of
    // surrounding whitespace.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// The archive holds the listed files under their Save paths, in list order, read from the source
// folder.
void WriteZip(const QString& archive, const QString& source, const QList<TPublishedFile>& files)
{
    QFile::remove(archive);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("cannot create " + archive.toStdString());
    for (const TPublishedFile& file : files) {
        zip_source_t* data = zip_source_file(zip, QFile::encodeName(source + u'/' + file.Save).constData(), 0, -1);
        if (!data || zip_file_add(zip, file.Save.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("cannot add " + file.Save.toStdString());
    }
    // libzip reads the added sources and writes the archive only when it is closed, so read
    // failures surface here too.
    if (zip_close(zip) != 0)
        throw std::runtime_error("cannot write " + archive.toStdString());
}

// Writes a manifest and signs it; without a signer a signature left from an earlier run goes.
void SaveXml(const pugi::xml_document& document, const QString& content, const QString& serverPath, const TManifestSigner* signer,
             int64_t signedAt)
{
    // serverPath starts with "/", so plain concatenation puts the manifest under the content
    // folder at its server path.
    const QString path = content + serverPath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!document.save_file(QFile::encodeName(path).constData(), "  ", pugi::format_default, pugi::encoding_utf8))
        throw std::runtime_error("cannot write " + path.toStdString());
    // The signature is made only after the manifest is on disk, because SignFile reads the saved
    // bytes back.
    if (signer)
        signer->SignFile(path, serverPath, signedAt);
    else
        QFile::remove(path + QLatin1String(ManifestSignatureSuffix));
}

void Publish(const QString& source, const QString& content, const TManifestSigner* signer)
{
    // One timestamp is shared by all four signatures of a run, while the text stamp records local
    // time for the manifests.
    const int64_t signedAt = UnixTimeSeconds();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" (LT)");

    pugi::xml_document scripts;
    pugi::xml_node config = scripts.append_child("Config");
    pugi::xml_node updater = config.append_child("Updater");
    // The updater's files are copied under /updater and listed in the Updater element of the
    // script manifest.
    for (const TPublishedFile& file : PublishFolder(source + QStringLiteral("/updater"), content, QStringLiteral("/updater"))) {
        pugi::xml_node entry = updater.append_child("File");
        entry.append_attribute("url") = file.Url.toUtf8().constData();
        entry.append_attribute("size") = file.Size;
        entry.append_attribute("hash") = file.Hash.toUtf8().constData();
        entry.append_attribute("sha256") = file.Sha256.toUtf8().constData();
    }
    pugi::xml_node products = config.append_child("Products");
    // Product folders are taken in name order; each one's files go under /scripts/<slug> and its
    // archive to /zip/<slug>.zip.
    const QStringList productNames = QDir(source + QStringLiteral("/scripts")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : productNames) {
        const QString folder = source + QStringLiteral("/scripts/") + name;
        const QString slug = Slug(name);
        const QList<TPublishedFile> files = PublishFolder(folder, content, QStringLiteral("/scripts/") + slug);
        const QString archive = QStringLiteral("/zip/") + slug + QStringLiteral(".zip");
        QDir().mkpath(content + QStringLiteral("/zip"));
        // The archive must exist before the attributes below, which read its size and hashes back
        // from the content folder.
        WriteZip(content + archive, folder, files);
        pugi::xml_node product = products.append_child("Product");
        product.append_attribute("name") = name.toUtf8().constData();
        product.append_attribute("language") = "en";
        // Line breaks in the news become '|', the separator the news format uses for new lines.
        product.append_attribute("info") = News(folder).replace(u'\n', u'|').toUtf8().constData();
        product.append_attribute("updatedLithuania") = stamp.toUtf8().constData();
        product.append_attribute("zipUrl") = archive.toUtf8().constData();
        product.append_attribute("zipSize") = QFileInfo(content + archive).size();
        product.append_attribute("zipHash") = HashText(FileHash(content + archive)).toUtf8().constData();
        product.append_attribute("zipSha256") = FileSha256(content + archive).toUtf8().constData();
        for (const TPublishedFile& file : files) {
            pugi::xml_node entry = product.append_child("File");
            entry.append_attribute("save") = file.Save.toUtf8().constData();
            entry.append_attribute("size") = file.Size;
            entry.append_attribute("hash") = file.Hash.toUtf8().constData();
            entry.append_attribute("url") = file.Url.toUtf8().constData();
            entry.append_attribute("sha256") = file.Sha256.toUtf8().constData();
        }
    }
    // Saved only after the loop, once every product archive is written and described.
    SaveXml(scripts, content, QStringLiteral("/updater.xml"), signer, signedAt);

    pugi::xml_document bot;
    pugi::xml_node project = bot.append_child("PROJECTS").append_child("PR0");
    project.append_child("PName").append_attribute("Value") = "Kestrovan(en)";
    project.append_child("PNews").append_attribute("Value") = News(source + QStringLiteral("/bot")).toUtf8().constData();
    const QList<TPublishedFile> botFiles = PublishFolder(source + QStringLiteral("/bot"), content, QStringLiteral("/update/xbt"));
    pugi::xml_document executable;
    pugi::xml_node kestrovan = executable.append_child("Config").append_child("Kestrovan");
    int index = 0;
    for (const TPublishedFile& file : botFiles) {
        // Bot files become FILE0, FILE1 and so on in sorted path order; the availability file
        // later finds them by this prefix.
        pugi::xml_node entry = project.append_child(QByteArray("FILE" + QByteArray::number(index++)).constData());
        entry.append_attribute("UrlName") = file.Save.toUtf8().constData();
        entry.append_attribute("SaveName") = (QStringLiteral("{AppDir}/") + file.Save).toUtf8().constData();
        entry.append_attribute("Size") = file.Size;
        entry.append_attribute("Hash") = file.Hash.toUtf8().constData();
        entry.append_attribute("sha256") = file.Sha256.toUtf8().constData();
        // Any bot file whose relative path ends with this name, in any subfolder, also gets an
        // Executable entry in the executable manifest.
        if (file.Save.endsWith(QLatin1String("Kestrovan.exe"))) {
            pugi::xml_node exe = kestrovan.append_child("Executable");
            exe.append_attribute("language") = "en";
            exe.append_attribute("save") = file.Save.toUtf8().constData();
            exe.append_attribute("size") = file.Size;
            exe.append_attribute("hash") = file.Hash.toUtf8().constData();
            exe.append_attribute("url") = file.Url.toUtf8().constData();
            exe.append_attribute("sha256") = file.Sha256.toUtf8().constData();
        }
    }
    SaveXml(bot, content, QStringLiteral("/update/xbt/updater.xml"), signer, signedAt);
    SaveXml(executable, content, QStringLiteral("/kestrovanUpdater.xml"), signer, signedAt);

    pugi::xml_document availability;
    pugi::xml_node available = availability.append_child("AVAILABILITY").append_child("PR0");
    available.append_attribute("availableLithuania") = stamp.toUtf8().constData();
    available.append_copy(project.child("PName"));
    // Copies PName and every FILE element but not PNews, so availability.xml lists exactly the
    // files of the bot manifest.
    for (const pugi::xml_node file : project.children()) {
        if (std::strncmp(file.name(), "FILE", 4) == 0)
            available.append_copy(file);
    }
    SaveXml(availability, content, QStringLiteral("/update/xbt/availability.xml"), signer, signedAt);
    // Prints the number of product folders and bot files, and whether the manifests were signed.
    std::printf("published %lld script products and %lld bot files into %s%s\n", static_cast<long long>(productNames.size()),
                static_cast<long long>(botFiles.size()), qPrintable(content), signer ? ", manifests signed" : "");
}

void WriteDemoSource(const QString& source)
{
    // The seed is shared by all demo files, and it both seeds the bytes and adds seed*37 mod 4096
    // to the length. The first bot file thus has 300037 bytes and the second 300074, and vyrd.dll
    // differs between the two Vyrd products.
    unsigned seed = 1;
    const auto files = [&](const QString& folder, const QStringList& names, qsizetype size) {
        for (const QString& name : names) {
            WriteFile(folder + u'/' + name, RandomBytes(size + static_cast<qsizetype>(seed * 37 % 4096), seed));
            ++seed;
        }
    };
    files(source + QStringLiteral("/bot"), {"Kestrovan.exe", "engine.dll", "data/items.db3", "data/maps.bin", "readme.txt"}, 300000);
    WriteFile(source + QStringLiteral("/bot/news.txt"),
              "Kestrovane Bot 4.2 is out.|Route planner rewritten, see http://www.example.net/news for the notes.");
    // The names contain spaces, parentheses and dashes; Slug turns "Pellix - Smart looting" into
    // "pellix-smart-looting".
    const struct {
        const char* Name;
        QStringList Files;
        const char* News;
    } products[] = {
        {"Pellix - Smart looting", {"pellix.dll", "pellix.db3", "config/pellix.ini"}, "Pellix learns the new loot tables.|Guide: http://www.example.net/pellix"},
        {"Vyrd (North) - Map pack", {"maps/north.bin", "maps/north-caves.bin", "vyrd.dll"}, "Northern region with 40 new caves."},
        {"Vyrd (East)", {"maps/east.bin", "vyrd.dll"}, "Eastern region maps."},
        {"Mistwood - Herb gathering", {"mistwood.dll", "herbs.db3", "routes/forest.txt"}, "New herb spots.|Forum: http://forum.example.net/mistwood"},
        {"Ironspire - Mining", {"ironspire.dll", "ore.db3"}, "Faster ore detection."},
        {"Kelpshore - Fishing", {"kelpshore.dll"}, "A one-slot add-on for fishing."},
        {"Embervale - Crafting", {"embervale.dll", "recipes.db3", "embervale.bin"}, "Crafting queues.|http://www.example.net/embervale"},
    };
    for (const auto& product : products) {
        files(source + QStringLiteral("/scripts/") + QString::fromLatin1(product.Name), product.Files, 120000);
        WriteFile(source + QStringLiteral("/scripts/") + QString::fromLatin1(product.Name) + QStringLiteral("/news.txt"), product.News);
    }
    // The updater's files under their names on this platform, without ".exe".
    files(source + QStringLiteral("/updater"), {"updater", "QelbixNet Updater"}, 50000);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QString source;
    QString content;
    QString signKey;
    QString passwordFile;
    bool demo = false;
    const QStringList arguments = application.arguments();
    // Each valued option consumes the next argument. Unknown arguments, and a valued option at the
    // end with nothing after it, are ignored, which leaves that field empty for the check below.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--source") && i + 1 < arguments.size())
            source = arguments[++i];
        else if (arguments[i] == QLatin1String("--content") && i + 1 < arguments.size())
            content = arguments[++i];
        else if (arguments[i] == QLatin1String("--demo"))
            demo = true;
        else if (arguments[i] == QLatin1String("--sign-key") && i + 1 < arguments.size())
            signKey = arguments[++i];
        else if (arguments[i] == QLatin1String("--sign-password-file") && i + 1 < arguments.size())
            passwordFile = arguments[++i];
    }
    // Missing folders, or a password file given without a key, end with the usage text and exit
    // code 2.
    if (source.isEmpty() || content.isEmpty() || (!passwordFile.isEmpty() && signKey.isEmpty())) {
        std::fprintf(stderr, "usage: publish-catalogue --source SOURCE --content CONTENT [--demo]\n"
                             "                         [--sign-key SECRET_KEY [--sign-password-file FILE]]\n");
        return 2;
    }
    try {
        // The key is opened first, so that a wrong password changes nothing in the content folder.
        std::unique_ptr<TManifestSigner> signer;
        if (!signKey.isEmpty())
            signer = std::make_unique<TManifestSigner>(signKey, passwordFile.isEmpty() ? QByteArray() : ReadPasswordFile(passwordFile));
        if (demo)
            WriteDemoSource(source);
        // Publish builds every path by string concatenation, so both folders are made absolute
        // first.
        Publish(QDir(source).absolutePath(), QDir(content).absolutePath(), signer.get());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "publish-catalogue: %s\n", error.what());
        return 1;
    }
    return 0;
}
