// Memory and time of reading one manifest, against a plain parse of the same text with the XML
// parser's defaults (how manifests were read before they had a bound). Each shape runs in a child
// process of its own, so that one peak does not hide another.
// Usage: manifest_parse_bench            (runs every shape)
//        manifest_parse_bench SHAPE MODE (one run: SHAPE real|attributes|elements|projects40k|projects400k,
//                                         MODE bounded|plain)
#include "BenchSupport.h"
#include "servers/Manifests.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>

namespace {

constexpr qsizetype TargetSize = 8 << 20;

// About 8 MiB of manifest text of the given shape.
QByteArray ManifestOfShape(const QByteArray& shape)
{
    QByteArray text = "<PROJECTS>";
    if (shape == "real") {
        for (int index = 0; text.size() < TargetSize - 200; ++index)
            text += "<PR" + QByteArray::number(index) + "><PName Value=\"Project " + QByteArray::number(index) +
                    "\"/><FILE1 UrlName=\"data/file" + QByteArray::number(index) + ".dll\" SaveName=\"{AppDir}/data/file" +
                    QByteArray::number(index) + ".dll\" Size=\"1234567\" Hash=\"-1234567890\"/></PR" +
                    QByteArray::number(index) + ">";
    } else if (shape == "attributes") {
        text += "<PR0";
        for (int index = 0; text.size() < TargetSize - 40; ++index)
            text += " a" + QByteArray::number(index, 36) + "=\"\"";
        text += "/>";
    } else if (shape == "elements") {
        text += QByteArray("<a/>").repeated((TargetSize - 24) / 4);
    } else {
        const int count = shape == "projects400k" ? 400000 : 40000;
        for (int index = count - 1; index >= 0; --index)
            text += "<PR" + QByteArray::number(index) + "/>";
    }
    return text + "</PROJECTS>";
}

long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The peak resident memory from now on starts at the current one.
void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

int RunOne(const QByteArray& shape, const QByteArray& mode)
{
    // As the window holds it: the decoded text, kept in the manifest cache.
    QString text = DecodeManifestText(ManifestOfShape(shape));
    const double size = static_cast<double>(text.toUtf8().size());
    ResetPeak();
    const long before = StatusKiB("VmRSS:");
    int projects = 0;
    QString error;
    const double seconds = bench::BestSeconds(1, [&] {
        pugi::xml_document document;
        if (mode == "plain") {
            const QByteArray bytes = text.toUtf8();
            if (!document.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())))
                error = QStringLiteral("parse error");
        } else {
            try {
                ParseManifest(text, document);
            } catch (const std::exception& failure) {
                error = QString::fromUtf8(failure.what());
            }
        }
        projects = static_cast<int>(BotProjects(document).size());
    });
    const long peak = StatusKiB("VmHWM:");
    std::printf("%-12s %-7s %6.2f MiB text: parse and walk %7.3f s, peak %7.1f MiB above the text = %5.1f x its size, %d projects%s%s\n",
                shape.constData(), mode.constData(), size / 1048576.0, seconds, (peak - before) / 1024.0,
                (peak - before) * 1024.0 / size, projects, error.isEmpty() ? "" : ", ", qPrintable(error));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 3)
        return RunOne(argv[1], argv[2]);
    for (const char* shape : {"real", "attributes", "elements", "projects40k", "projects400k"}) {
        for (const char* mode : {"plain", "bounded"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(shape), QString::fromLatin1(mode)});
            if (!child.waitForFinished(600000) || child.exitCode() != 0)
                return 1;
        }
    }
    return 0;
}
