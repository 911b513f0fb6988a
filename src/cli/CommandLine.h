#pragma once

#include <QString>
#include <QStringList>

#include <optional>

enum THeadlessCommand : int {
    hcNone = 0,
    hcList,
    hcCheck,
    hcUpdate,
    hcServers,
    hcIgnore,
};

// How an update fetches a script product.
enum TTransferChoice : int {
    tcStored = 0,  // as the window's "Full ZIP (all files)" box is stored for the product
    tcFullZip,
    tcFiles,
};

// What the command line asks for.
struct THeadlessRequest {
    THeadlessCommand Command = hcNone;
    QString Product;
    QStringList Files;  // ignore: the file names
    bool Help = false;
    bool Json = false;
    std::optional<int> Server;    // 0 automatic, 1..3 a server
    std::optional<int> Language;  // 0..5
    int WaitSeconds = 0;
    TTransferChoice Transfer = tcStored;
    QString Folder;
    bool ProbeNow = false;  // servers --probe
    bool Remove = false;    // ignore --remove
};

inline constexpr char HeadlessProgramName[] = "qelbix-update";
// The longest --wait: a day.
inline constexpr int MaximumWaitSeconds = 86400;

// The request of the arguments (without the program's name). A wrong command line leaves its
// translated explanation in error; asking for help is never wrong.
THeadlessRequest ParseCommandLine(const QStringList& arguments, QString& error);

// The interface language that "--language N" asks for, looked for before the whole command line
// is read so that its own errors are shown in that language.
std::optional<int> LanguageArgument(const QStringList& arguments);

// The command's name on the command line ("list", ...).
QString CommandName(THeadlessCommand command);
