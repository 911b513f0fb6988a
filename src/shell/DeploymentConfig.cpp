/*
 * Builds the installation's configuration from compiled-in defaults and then overlays the elements
 * of an XML deployment file. LoadDeploymentConfig starts from DefaultDeploymentConfig, so each
 * element absent from the file leaves its default in place. Hosts and links replace single
 * entries, while the first promotional line clears the whole default list. Every fault in an
 * existing file, from opening it to a signing key that cannot be read, goes through
 * RaiseDeploymentError so the message names the file.
 */
#include "DeploymentConfig.h"

#include "DeploymentDefaults.h"
#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QFile>

#include <pugixml.hpp>

namespace {

// Element names, roles and values are compared and stored without surrounding white space, so "
// 8080 " or a role written with blanks around it still matches.
QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8).trimmed();
}

// Maps a host role to the field it overrides; an unknown role gives null, and its element is then
// ignored.
QString* HostSlot(TServerHosts& hosts, const QString& role)
{
    if (role == QLatin1String("scripts-server1"))
        return &hosts.ScriptsServer1;
    if (role == QLatin1String("bot-server1"))
        return &hosts.BotServer1;
    if (role == QLatin1String("server2"))
        return &hosts.Server2;
    if (role == QLatin1String("server3"))
        return &hosts.Server3;
    return nullptr;
}

[[noreturn]] void RaiseDeploymentError(const QString& file, const QString& reason)
{
    throw Exception(QStringLiteral("The deployment file \"%1\" cannot be used: %2").arg(file, reason));
}

}  // namespace

// Every value comes from macros fixed when the program is built; the deployment file can only
// override them.
TDeploymentConfig DefaultDeploymentConfig()
{
    TDeploymentConfig config;
    config.Port = QELBIX_DEFAULT_PORT;
    config.Hosts = {QStringLiteral(QELBIX_DEFAULT_SCRIPTS_SERVER1), QStringLiteral(QELBIX_DEFAULT_BOT_SERVER1),
                    QStringLiteral(QELBIX_DEFAULT_SERVER2), QStringLiteral(QELBIX_DEFAULT_SERVER3)};
    config.Links = {
        {QStringLiteral("website"), QStringLiteral(QELBIX_DEFAULT_WEBSITE)},
        {QStringLiteral("scripts-and-plugins"), QStringLiteral(QELBIX_DEFAULT_SCRIPTS_AND_PLUGINS)},
        {QStringLiteral("discord"), QStringLiteral(QELBIX_DEFAULT_DISCORD)},
        {QStringLiteral("teams"), QStringLiteral(QELBIX_DEFAULT_TEAMS)},
        {QStringLiteral("telegram"), QStringLiteral(QELBIX_DEFAULT_TELEGRAM)},
        {QStringLiteral("license-a"), QStringLiteral(QELBIX_DEFAULT_LICENSE_A)},
        {QStringLiteral("license-b"), QStringLiteral(QELBIX_DEFAULT_LICENSE_B)},
        {QStringLiteral("license-c"), QStringLiteral(QELBIX_DEFAULT_LICENSE_C)},
        {QStringLiteral("license-d"), QStringLiteral(QELBIX_DEFAULT_LICENSE_D)},
        {QStringLiteral("license-e"), QStringLiteral(QELBIX_DEFAULT_LICENSE_E)},
    };
    config.PromoLines = {QStringLiteral(QELBIX_DEFAULT_PROMO_LINE_1), QStringLiteral(QELBIX_DEFAULT_PROMO_LINE_2)};
    return config;
}

TDeploymentConfig LoadDeploymentConfig(const QString& file)
{
    TDeploymentConfig config = DefaultDeploymentConfig();
    QFile input(file);
    // A missing file is not an error: the defaults alone are returned. An existing file that
    // cannot be opened or read raises instead.
    if (!input.exists())
        return config;
    if (!input.open(QIODevice::ReadOnly))
        RaiseDeploymentError(file, input.errorString());
    const QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError)
        RaiseDeploymentError(file, input.errorString());

    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
    // The reason is pugixml's own description followed by the byte offset where parsing stopped.
    if (!parsed)
        RaiseDeploymentError(file, QStringLiteral("%1 (at byte %2)").arg(Text(parsed.description())).arg(parsed.offset));
    const pugi::xml_node root = document.document_element();
    // The root's name is compared exactly, with no trimming and no folding of letter case.
    if (std::strcmp(root.name(), "deployment") != 0)
        RaiseDeploymentError(file, QStringLiteral("the root element is not \"deployment\""));

    if (const pugi::xml_attribute port = root.attribute("port")) {
        bool ok = false;
        const uint value = Text(port.value()).toUInt(&ok);
        // The trimmed text must be a whole decimal number from 1 to 65535. "0", "65536" and "80a"
        // all raise, so a bad port stops the start instead of falling back to the default.
        if (!ok || value == 0 || value > 65535)
            RaiseDeploymentError(file, QStringLiteral("\"%1\" is not a port number").arg(Text(port.value())));
        config.Port = static_cast<uint16_t>(value);
    }
    bool promoLinesGiven = false;
    for (const pugi::xml_node element : root.children()) {
        // Comments, processing instructions and text between elements are skipped. Element names
        // that match no branch below are ignored as well.
        if (element.type() != pugi::node_element)
            continue;
        const QString name = Text(element.name());
        const QString role = Text(element.attribute("role").value());
        const QString value = Text(element.text().get());
        if (name == QLatin1String("host")) {
            // An empty host value keeps the default, so an empty element cannot blank out a
            // server.
            if (QString* slot = HostSlot(config.Hosts, role); slot && !value.isEmpty())
                *slot = value;
        } else if (name == QLatin1String("link")) {
            // A later link with the same role replaces an earlier one; an empty value is stored as
            // given.
            if (!role.isEmpty())
                config.Links.insert(role, value);
        } else if (name == QLatin1String("promo-line")) {
            // The first promo-line clears the defaults, so the file's lines replace the list
            // instead of extending it. Two elements give exactly those two lines, in file order,
            // and empty lines are kept.
            if (!promoLinesGiven)
                config.PromoLines.clear();
            promoLinesGiven = true;
            config.PromoLines.append(value);
        } else if (name == QLatin1String("signing-key")) {
            // A key that cannot be read stops the start: running unchecked instead would be unsafe.
            try {
                // Keys accumulate in file order, and one bad key raises for the whole file.
                config.SigningKeys.append(ParseSigningKey(value));
            } catch (const Exception& error) {
                RaiseDeploymentError(file, QStringLiteral("a signing key cannot be read. %1").arg(error.Message()));
            }
        }
    }
    return config;
}

QString TDeploymentConfig::WebsitePage(const QString& path) const
{
    QString website = Link(QStringLiteral("website"));
    // Every trailing slash is removed, so a website ending in "//" and the path "/scripts" join
    // with exactly one slash. An unset website gives just the path.
    while (website.endsWith(u'/'))
        website.chop(1);
    return website + path;
}

QString DeploymentFilePath()
{
    // The file sits beside the executable, not in the user's data folder.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/deployment.xml");
}
