#pragma once

#include "servers/ManifestSignature.h"
#include "servers/ServerTable.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

// Where this installation's update servers and web pages are: compiled-in defaults that a file
// "deployment.xml" beside the executable overrides element by element.
struct TDeploymentConfig {
    uint16_t Port = 80;
    TServerHosts Hosts;
    QMap<QString, QString> Links;  // by role: "website", "scripts-and-plugins", "discord", ...
    QStringList PromoLines;  // promotional lines that the news panel drops from product news
    // Public keys from "<signing-key>" elements; with any of them every manifest must be signed by
    // one of them, without them nothing is checked.
    QList<TSigningKey> SigningKeys;

    QString Link(const QString& role) const { return Links.value(role); }
    // A page below the website: its address without trailing "/" followed by the path ("/scripts").
    QString WebsitePage(const QString& path) const;
};

// The defaults this program was built with.
TDeploymentConfig DefaultDeploymentConfig();

// The defaults with the file's elements laid over them; a missing file gives the defaults. A file
// that exists but cannot be read or parsed raises an error that names it.
TDeploymentConfig LoadDeploymentConfig(const QString& file);

// "deployment.xml" in the executable's folder.
QString DeploymentFilePath();
