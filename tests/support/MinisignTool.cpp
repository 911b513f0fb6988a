/*
 * Runs the minisign command found on the search path as a child process, with stdout and stderr
 * merged and passwords fed on its standard input. Generate, sign and verify each build an argument
 * list and go through RunMinisign; a missing, unstartable or hung tool becomes a GoogleTest
 * failure and a run with exit code -1.
 */
#include "MinisignTool.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// A password-protected key costs the tool a second or more of key derivation per use, and up to a
// minute on a busy two-core machine; the bound only keeps a hung tool from hanging the test.
constexpr int ToolTimeoutMs = 300000;

// ExitCode -1 means the tool did not start, hung or did not exit normally; Output holds stdout and
// stderr together.
struct TToolRun {
    int ExitCode = -1;
    QString Output;
};

TToolRun RunMinisign(const QStringList& arguments, const QByteArray& input)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("minisign"));
    if (tool.isEmpty()) {
        ADD_FAILURE() << "the minisign command is missing; scripts/install-deps.sh installs it";
        return {};
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    if (!process.waitForStarted(ToolTimeoutMs)) {
        ADD_FAILURE() << "minisign did not start";
        return {};
    }
    process.write(input);
    // Closing the input gives the tool end of file, so a prompt beyond the lines supplied does not
    // wait forever.
    process.closeWriteChannel();
    if (!process.waitForFinished(ToolTimeoutMs)) {
        // A hung tool is killed and reaped before the failure is reported.
        process.kill();
        process.waitForFinished(ToolTimeoutMs);
        ADD_FAILURE() << "minisign did not finish: " << arguments.join(u' ').toStdString();
        return {};
    }
    // A crash counts as -1 even though QProcess still reports some exit code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

QByteArray PasswordInput(const QByteArray& password, int times)
{
    // One line per prompt; password "pw" with times 2 gives "pw\npw\n".
    QByteArray input;
    for (int i = 0; i < times; ++i)
        input += password + '\n';
    return input;
}

}  // namespace

QString TMinisignKeys::PublicKeyLine() const
{
    QFile file(PublicKeyFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The second line of the file, trimmed; a file with fewer than two lines or one that cannot be
    // opened gives an empty string.
    return lines.size() > 1 ? QString::fromLatin1(lines[1].trimmed()) : QString();
}

TMinisignKeys MinisignGenerate(const QString& folder, const QString& stem, const QByteArray& password)
{
    TMinisignKeys keys{folder + u'/' + stem + QStringLiteral(".pub"), folder + u'/' + stem + QStringLiteral(".key"), password};
    QStringList arguments{"-G", "-p", keys.PublicKeyFile, "-s", keys.SecretKeyFile};
    // An empty password adds "-W"; two password lines are fed either way.
    if (password.isEmpty())
        arguments << "-W";
    const TToolRun run = RunMinisign(arguments, PasswordInput(password, 2));
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    return keys;
}

void MinisignSign(const TMinisignKeys& keys, const QString& file, const QStringList& extra)
{
    // The extra arguments sit between the secret key and "-m"; signing reads one password line.
    const TToolRun run = RunMinisign(QStringList{"-S", "-s", keys.SecretKeyFile} + extra + QStringList{"-m", file},
                                     PasswordInput(keys.Password, 1));
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
}

bool MinisignVerify(const QString& publicKeyFile, const QString& file, QString* output)
{
    // Verification needs no password, so no input is fed.
    const TToolRun run = RunMinisign({"-V", "-H", "-p", publicKeyFile, "-m", file}, {});
    if (output)
        *output = run.Output;
    return run.ExitCode == 0;
}
