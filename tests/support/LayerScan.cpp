/*
 * Walks a source tree and reports lines that break the layer rules, reading every source file and
 * CMakeLists.txt below the root's subfolders as plain text without compiling anything. SplitSource
 * first strips comments and separates string-literal contents, so token searches on code do not
 * fire on text inside strings or comments while include names stay visible. TScanner::Run visits
 * the files and hands each to ScanSource or ScanCMakeLists; both record findings through Add, and
 * Run sorts them by file and then line. A file's layer is decided only by its top folder below the
 * root.
 */
#include "LayerScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Matched against the first path part of an angled include, as in <QtWidgets/QWidget>, and also
// used by QtWindowHeaderNames to pick Qt's include folders.
const QStringList WindowModules = {"QtGui",     "QtWidgets", "QtOpenGL", "QtOpenGLWidgets", "QtPrintSupport",
                                   "QtSvg",     "QtSvgWidgets", "QtQuick", "QtQuickWidgets", "QtQml"};
// Top folders of the window layer; any other top folder, cli and platform included, counts as
// engine.
const QStringList WindowFolders = {"ui", "app"};
const QString PlatformFolder = QStringLiteral("platform");
// Library names that no engine folder's CMakeLists.txt may mention.
const QStringList WindowTargets = {"qelbix_gui", "qelbix_updater"};
const QString FrontEndFolder = QStringLiteral("cli");
// Names that only cli's CMakeLists.txt may mention.
const QStringList FrontEndTargets = {"qelbix_cli", "qelbix_update"};
// cli and the window folders may not add sources to this target; other engine folders may.
const QString EngineTarget = QStringLiteral("qelbix_engine");
const QStringList SourceSuffixes = {"h", "hpp", "cpp", "cc", "cxx", "c"};

// Headers of the operating system and of its C interfaces.
const QRegularExpression OsHeader(QStringLiteral(
    "^(cerrno|csignal|(unistd|fcntl|errno|signal|semaphore|pthread|dirent|dlfcn|poll|netdb|pwd|grp|termios|spawn|iconv|"
    "langinfo|libgen|fnmatch|glob|sched|mqueue|syslog|ftw|utime|wordexp|strings|ifaddrs|windows|winsock2|ws2tcpip|io|"
    "direct|process|shlobj|shellapi|wininet)\\.h|(sys|netinet|arpa|net|linux|asm|bits|mach)/.+)$"));
const QRegularExpression ErrorToken(QStringLiteral(
    "\\b(errno|E2BIG|EACCES|EADDRINUSE|EADDRNOTAVAIL|EAFNOSUPPORT|EAGAIN|EALREADY|EBADF|EBADMSG|EBUSY|ECANCELED|ECHILD|"
    "ECONNABORTED|ECONNREFUSED|ECONNRESET|EDEADLK|EDESTADDRREQ|EDOM|EDQUOT|EEXIST|EFAULT|EFBIG|EHOSTUNREACH|EIDRM|EILSEQ|"
    "EINPROGRESS|EINTR|EINVAL|EIO|EISCONN|EISDIR|ELOOP|EMFILE|EMLINK|EMSGSIZE|EMULTIHOP|ENAMETOOLONG|ENETDOWN|ENETRESET|"
    "ENETUNREACH|ENFILE|ENOBUFS|ENODATA|ENODEV|ENOENT|ENOEXEC|ENOLCK|ENOLINK|ENOMEM|ENOMSG|ENOPROTOOPT|ENOSPC|ENOSR|"
    "ENOSTR|ENOSYS|ENOTCONN|ENOTDIR|ENOTEMPTY|ENOTRECOVERABLE|ENOTSOCK|ENOTSUP|ENOTTY|ENXIO|EOPNOTSUPP|EOVERFLOW|"
    "EOWNERDEAD|EPERM|EPIPE|EPROTO|EPROTONOSUPPORT|EPROTOTYPE|ERANGE|EROFS|ESPIPE|ESRCH|ESTALE|ETIME|ETIMEDOUT|ETXTBSY|"
    "EWOULDBLOCK|EXDEV)\\b"));
const QRegularExpression EnvironmentToken(QStringLiteral(
    "\\b(getenv|secure_getenv|qgetenv|qEnvironmentVariable|qEnvironmentVariableIsSet|qEnvironmentVariableIsEmpty|"
    "qEnvironmentVariableIntValue|qputenv|qunsetenv|setenv|unsetenv|putenv|environ)\\b"));
// "/proc" counts only as a whole path part not glued to a name before it. " /proc/self" matches,
// while "/process" and "a/proc" do not.
const QRegularExpression ProcPath(QStringLiteral("(^|[^A-Za-z0-9_.])/proc(/|$)"));
// Group 1 is the opening delimiter, which tells angled from quoted includes, and group 2 is the
// name.
const QRegularExpression Include(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]"));
const QRegularExpression Conditional(QStringLiteral("^\\s*#\\s*(if|ifdef|ifndef|elif|elifdef|elifndef)\\b(.*)$"));
const QRegularExpression PlatformMacro(QStringLiteral(
    "\\b(Q_OS_\\w+|_WIN32|_WIN64|WIN32|__WIN32__|__linux__|__linux|linux|__gnu_linux__|__unix__|__unix|unix|__APPLE__|"
    "__MACH__|__FreeBSD__|__NetBSD__|__OpenBSD__|__DragonFly__|__ANDROID__|__CYGWIN__|__MINGW32__|__MINGW64__|_MSC_VER|"
    "__sun|__HAIKU__|_POSIX_VERSION|__GLIBC__)\\b"));
// Tested against the code gathered so far on the line, which ends just before a quote. "auto s =
// R" matches, but "FOOR" does not, because the prefix may not follow an identifier character.
const QRegularExpression RawPrefix(QStringLiteral("(^|[^A-Za-z0-9_])(R|LR|uR|UR|u8R)$"));
const QRegularExpression CharPrefix(QStringLiteral("(^|[^A-Za-z0-9_])(L|u|U|u8)$"));
// CMake comments run from # to the end of the line; quotes and parentheses count as separators, so
// listed file names become separate words.
const QRegularExpression CMakeComment(QStringLiteral("#[^\n]*"));
const QRegularExpression CMakeSeparators(QStringLiteral("[\\s()\"]+"));
// Group 2 is the first argument of the call, which is the target the sources are added to.
const QRegularExpression CMakeTargetCall(QStringLiteral("\\b(target_sources|add_library|add_executable)\\s*\\(\\s*([A-Za-z0-9_.+-]+)"));

// One line of a source file: without comments (strings kept), without comments and string
// contents, and the contents of its string literals alone.
struct TSourceLine {
    // Include lines are matched here because Code loses the quoted file name.
    QString WithStrings;
    // String contents are dropped but both quote characters are kept, so "x" becomes "" here.
    QString Code;
    // Holds only literal contents, with a space after each closing quote: "a" "b" gives "a b ".
    QString Strings;
};

bool IsIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Splits a source text into lines with comments removed and string literals set apart.
QList<TSourceLine> SplitSource(const QString& text)
{
    enum { Normal, LineComment, BlockComment, Literal, RawLiteral } state = Normal;
    // Starting with one entry and appending one per newline keeps list index equal to line number
    // minus one.
    QList<TSourceLine> lines(1);
    QChar quote;
    QString rawEnd;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        TSourceLine& line = lines.last();
        // A newline ends only a line comment; block comments and literals carry on into the next
        // line's entry.
        if (c == u'\n') {
            if (state == LineComment)
                state = Normal;
            lines.append(TSourceLine{});
            continue;
        }
        switch (state) {
        case LineComment:
            break;
        case BlockComment:
            if (c == u'*' && next == u'/') {
                state = Normal;
                ++i;
            }
            break;
        case Literal:
            // An escape takes the next character along, so \" does not end the literal; a
            // backslash at the end of a line leaves the newline to be counted.
            if (c == u'\\') {
                line.WithStrings += c;
                line.Strings += c;
                if (next != u'\n' && !next.isNull()) {
                    line.WithStrings += next;
                    line.Strings += next;
                    ++i;
                }
            } else if (c == quote) {
                line.WithStrings += c;
                line.Code += c;
                line.Strings += u' ';
                state = Normal;
            } else {
                line.WithStrings += c;
                line.Strings += c;
            }
            break;
        case RawLiteral:
            // Only the exact delimiter ends a raw literal: for R"ab( the end is )ab". Code
            // receives a single closing quote.
            if (text.mid(i, rawEnd.size()) == rawEnd) {
                line.WithStrings += rawEnd;
                line.Code += u'"';
                line.Strings += u' ';
                i += rawEnd.size() - 1;
                state = Normal;
            } else {
                line.WithStrings += c;
                line.Strings += c;
            }
            break;
        case Normal:
            if (c == u'/' && next == u'/') {
                state = LineComment;
                ++i;
            } else if (c == u'/' && next == u'*') {
                state = BlockComment;
                line.WithStrings += u' ';
                line.Code += u' ';
                ++i;
            } else if (c == u'"' && RawPrefix.match(line.Code).hasMatch() && text.indexOf(u'(', i) > i) {
                const qsizetype open = text.indexOf(u'(', i);
                rawEnd = u')' + text.mid(i + 1, open - i - 1) + u'"';
                line.WithStrings += text.mid(i, open - i + 1);
                line.Code += u'"';
                i = open;
                state = RawLiteral;
            } else if (c == u'"' || (c == u'\'' && (line.Code.isEmpty() || !IsIdentifierChar(line.Code.back()) ||
                                                    CharPrefix.match(line.Code).hasMatch()))) {
                quote = c;
                line.WithStrings += c;
                line.Code += c;
                state = Literal;
            } else {
                line.WithStrings += c;
                line.Code += c;
            }
            break;
        }
    }
    return lines;
}

QString TopFolder(const QString& relativePath)
{
    // "platform/ProcessWatch.h" gives "platform"; a name without '/' comes back whole.
    return relativePath.section(u'/', 0, 0);
}

bool IsSourceFile(const QFileInfo& info)
{
    // Header templates such as config.h.in are scanned as sources too.
    return SourceSuffixes.contains(info.suffix()) || info.fileName().endsWith(QLatin1String(".h.in"));
}

class TScanner {
public:
    TScanner(const QString& root, const QSet<QString>& windowHeaders)
        : FRoot(QDir(root).absolutePath()), FWindowHeaders(windowHeaders)
    {
    }

    QList<TLayerViolation> Run()
    {
        QDirIterator files(FRoot, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QFileInfo info(files.next());
            const QString relative = QDir(FRoot).relativeFilePath(info.absoluteFilePath());
            // Files directly in the root have no top folder below it, so no layer rule applies to
            // them.
            if (!relative.contains(u'/'))
                continue;  // the root's own CMakeLists.txt creates the libraries
            if (info.fileName() == QLatin1String("CMakeLists.txt"))
                ScanCMakeLists(relative);
            else if (IsSourceFile(info))
                ScanSource(relative);
        }
        // Violations on the same file and line may come out in any order, because std::sort is not
        // stable.
        std::sort(FViolations.begin(), FViolations.end(), [](const TLayerViolation& a, const TLayerViolation& b) {
            return a.File != b.File ? a.File < b.File : a.Line < b.Line;
        });
        return FViolations;
    }

private:
    void Add(const QString& file, int line, const QString& rule, const QString& detail)
    {
        FViolations.append({file, line, rule, detail});
    }

    QString ReadText(const QString& relative) const
    {
        QFile file(FRoot + u'/' + relative);
        // An unreadable file scans as empty, so apart from the listing check it yields no
        // findings.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool IsWindowHeader(const QString& name) const
    {
        // <QtWidgets/QWidget> is caught by its module and <QWidget> by the set of installed header
        // names.
        const QString module = name.section(u'/', 0, 0);
        return WindowModules.contains(module) || FWindowHeaders.contains(name);
    }

    // The folder of the tree that a quoted include names, searched beside the file, then at the root.
    QString IncludedFolder(const QString& relative, const QString& name) const
    {
        // Paths that climb out of the tree with "../" are skipped. For ui/a.cpp including "b.h",
        // an existing ui/b.h gives "ui"; if neither candidate exists, a name with '/' yields its
        // first part and a bare name yields no folder.
        for (const QString& candidate : {QFileInfo(relative).path() + u'/' + name, name}) {
            const QString clean = QDir::cleanPath(candidate);
            if (!clean.startsWith(QLatin1String("../")) && QFileInfo::exists(FRoot + u'/' + clean))
                return TopFolder(clean);
        }
        return name.contains(u'/') ? TopFolder(QDir::cleanPath(name)) : QString();
    }

    void ScanSource(const QString& relative)
    {
        const QString folder = TopFolder(relative);
        const bool engine = !WindowFolders.contains(folder);
        const bool platform = folder == PlatformFolder;
        const QList<TSourceLine> lines = SplitSource(ReadText(relative));
        for (qsizetype index = 0; index < lines.size(); ++index) {
            const TSourceLine& line = lines[index];
            const int number = static_cast<int>(index + 1);
            // An include line is checked against the four include rules only, and the token checks
            // below are skipped for it.
            if (const auto include = Include.match(line.WithStrings); include.hasMatch()) {
                const QString name = include.captured(2).trimmed();
                const bool angled = include.captured(1) == QLatin1String("<");
                if (engine && angled && IsWindowHeader(name))
                    Add(relative, number, LayerRules::WindowHeaderInEngine, u'<' + name + u'>');
                if (engine && !angled && WindowFolders.contains(IncludedFolder(relative, name)))
                    Add(relative, number, LayerRules::WindowFileInEngine, u'"' + name + u'"');
                // This rule holds in every folder except cli, the window folders included.
                if (folder != FrontEndFolder && !angled && IncludedFolder(relative, name) == FrontEndFolder)
                    Add(relative, number, LayerRules::FrontEndFileIncluded, u'"' + name + u'"');
                if (!platform && angled && OsHeader.match(name).hasMatch())
                    Add(relative, number, LayerRules::OsHeader, u'<' + name + u'>');
                continue;
            }
            // Placed before the platform skip, so platform #if checks apply inside platform/ as
            // well.
            if (const auto conditional = Conditional.match(line.Code); conditional.hasMatch()) {
                if (const auto macro = PlatformMacro.match(conditional.captured(2)); macro.hasMatch())
                    Add(relative, number, LayerRules::PlatformIf, macro.captured(1));
            }
            if (platform)
                continue;
            if (const auto error = ErrorToken.match(line.Code); error.hasMatch())
                Add(relative, number, LayerRules::ErrorNumber, error.captured(1));
            if (const auto environment = EnvironmentToken.match(line.Code); environment.hasMatch())
                Add(relative, number, LayerRules::Environment, environment.captured(1));
            // /proc may appear in a literal or in code; the detail shows the line's string
            // contents.
            if (ProcPath.match(line.Strings).hasMatch() || ProcPath.match(line.Code).hasMatch())
                Add(relative, number, LayerRules::ProcFileSystem, line.Strings.trimmed());
        }
        if (!relative.endsWith(QLatin1String(".in")) && !ListedInCMake(relative))
            Add(relative, 1, LayerRules::NotListed, QFileInfo(relative).fileName());
    }

    // Whether the nearest CMakeLists.txt between the file's folder and its top folder names it.
    bool ListedInCMake(const QString& relative) const
    {
        const QString top = TopFolder(relative);
        // Walks up from the file's folder to its top folder, and the first CMakeLists.txt found
        // decides. For engine/net/x.cpp with only engine/CMakeLists.txt present, "net/x.cpp" must
        // appear there as its own word; if no list is found by the top folder the file counts as
        // unlisted.
        for (QString folder = QFileInfo(relative).path();; folder = QFileInfo(folder).path()) {
            const QString lists = folder + QStringLiteral("/CMakeLists.txt");
            if (QFileInfo::exists(FRoot + u'/' + lists)) {
                const QString name = relative.mid(folder.size() + 1);
                const QString text = ReadText(lists).remove(CMakeComment);
                return text.split(CMakeSeparators).contains(name);
            }
            if (folder == top)
                return false;
        }
    }

    void ScanCMakeLists(const QString& relative)
    {
        const QString folder = TopFolder(relative);
        const bool engine = !WindowFolders.contains(folder);
        const QStringList lines = ReadText(relative).split(u'\n');
        for (qsizetype index = 0; index < lines.size(); ++index) {
            // Everything after the first '#' is cut, including a '#' inside a quoted CMake string.
            const QString code = lines[index].section(u'#', 0, 0);
            const int number = static_cast<int>(index + 1);
            if (folder != FrontEndFolder) {
                for (const QString& target : FrontEndTargets) {
                    // The word bounds keep longer names out: qelbix_cli_tests does not match
                    // qelbix_cli, because '_' is a word character.
                    if (QRegularExpression(QStringLiteral("\\b%1\\b").arg(target)).match(code).hasMatch())
                        Add(relative, number, LayerRules::WrongLibrary, target);
                }
            }
            if (engine) {
                for (const QString& target : WindowTargets) {
                    if (QRegularExpression(QStringLiteral("\\b%1\\b").arg(target)).match(code).hasMatch())
                        Add(relative, number, LayerRules::WrongLibrary, target);
                }
                // cli is an engine folder, so besides the window targets it may also not add
                // sources to the engine target.
                if (folder == FrontEndFolder) {
                    auto calls = CMakeTargetCall.globalMatch(code);
                    while (calls.hasNext()) {
                        if (const auto call = calls.next(); call.captured(2) == EngineTarget)
                            Add(relative, number, LayerRules::WrongLibrary, EngineTarget);
                    }
                }
                continue;
            }
            // Window folders may mention the front-end and window targets, but not pass the engine
            // target as the first argument of these calls.
            auto calls = CMakeTargetCall.globalMatch(code);
            while (calls.hasNext()) {
                const auto call = calls.next();
                if (call.captured(2) == EngineTarget)
                    Add(relative, number, LayerRules::WrongLibrary, EngineTarget);
            }
        }
    }

    // Absolute, so relativeFilePath gives paths under the root that are independent of the
    // caller's working folder.
    QString FRoot;
    QSet<QString> FWindowHeaders;
    QList<TLayerViolation> FViolations;
};

}  // namespace

QSet<QString> QtWindowHeaderNames()
{
    const QDir headers(QLibraryInfo::path(QLibraryInfo::HeadersPath));
    // Names that also exist in QtCore are dropped, so a header shared with QtCore never counts as
    // a window header.
    const QStringList coreNames = QDir(headers.filePath(QStringLiteral("QtCore"))).entryList(QDir::Files);
    QSet<QString> names;
    for (const QString& module : WindowModules) {
        for (const QString& name : QDir(headers.filePath(module)).entryList(QDir::Files)) {
            if (!coreNames.contains(name))
                names.insert(name);
        }
    }
    return names;
}

// Each call builds a new scanner, so violations from earlier scans are never carried over.
QList<TLayerViolation> ScanLayers(const QString& sourceRoot, const QSet<QString>& windowHeaders)
{
    return TScanner(sourceRoot, windowHeaders).Run();
}
