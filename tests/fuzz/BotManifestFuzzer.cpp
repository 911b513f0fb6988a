// The bot manifest: the project walk, the bot product, its news, files and file-set fingerprint.
#include "FuzzSupport.h"
#include "servers/Manifests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pugi::xml_document document;
    if (!ParseFuzzManifest(FuzzInput(data, size), document))
        return 0;
    const QList<pugi::xml_node> projects = BotProjects(document);
    for (qsizetype i = 0; i < projects.size(); ++i) {
        // The projects must come back in order, named PR plus their index; for example the one at
        // index 2 is PR2.
        FuzzCheck(QByteArray(projects[i].name()) == "PR" + QByteArray::number(i), "projects come in index order");
        (void)ProjectKey(projects[i]);
        const QString news = NormalizeNewsText(ProjectNews(projects[i]));
        FuzzCheck(!news.contains(u'\t'), "news has no TABs left");
        const QList<TManifestFile> files = BotProjectFiles(projects[i]);
        const QString fingerprint = FileSetFingerprint(projects[i]);
        // There must be at least one CR LF in the fingerprint for each file read; for example, 3
        // files need at least 3.
        FuzzCheck(fingerprint.count(QStringLiteral("\r\n")) >= files.size(), "one fingerprint line per file");
    }
    // When a bot project is found, its key must be BotProductName.
    if (const pugi::xml_node bot = FindBotProject(document))
        FuzzCheck(ProjectKey(bot) == QLatin1String(BotProductName), "the bot project is the bot product");
    return 0;
}
