/*
 * Tests the layer scanner. ScanLayers walks a source tree, using the set of Qt window-module
 * header names, and returns a TLayerViolation with file, line and rule for each broken layer rule.
 * The first test runs it over the program's own sources under QELBIX_SOURCE_ROOT and fails once
 * per violation. PlantedLayerTest builds small trees in a temporary folder, writing a
 * CMakeLists.txt for any folder that has none, so that each case tests one rule at a time. The
 * last test plants one tree holding what each layer is allowed and expects no report.
 */
#include "LayerScan.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace {

// The program's own tree keeps the layer rules; each violation is reported as file:line.
TEST(LayerTest, SourceTreeKeepsItsLayers)
{
    // Both a widget header and a GUI header must be in the set; an empty set would let every
    // window include pass unnoticed.
    const QSet<QString> windowHeaders = QtWindowHeaderNames();
    ASSERT_TRUE(windowHeaders.contains(QStringLiteral("QWidget")) && windowHeaders.contains(QStringLiteral("QImage")))
        << "the headers of Qt's window modules were not found";
    // A wrong root would scan nothing and pass, so the root is checked to be a real source tree
    // first.
    ASSERT_TRUE(QFileInfo(QStringLiteral(QELBIX_SOURCE_ROOT "/platform")).isDir());
    const QList<TLayerViolation> violations = ScanLayers(QStringLiteral(QELBIX_SOURCE_ROOT), windowHeaders);
    for (const TLayerViolation& violation : violations)
        ADD_FAILURE() << "src/" << violation.Text().toStdString();
    EXPECT_TRUE(violations.isEmpty());
}

// A scratch tree with planted files: every folder's CMakeLists.txt lists the folder's files under
// its layer's library unless the case brings its own.
class PlantedLayerTest : public TempFolderTest {
protected:
    QList<TLayerViolation> Scan(const QMap<QString, QByteArray>& files)
    {
        // Maps each top folder to the paths of its files, relative to that folder.
        QMap<QString, QStringList> listed;
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            QDir().mkpath(QFileInfo(PathOf(file.key())).path());
            WriteBytes(PathOf(file.key()), file.value());
            // Section 0 is the top folder and section 1 onward the rest of the path;
            // "ui/frmMain.h" gives "ui" and "frmMain.h".
            listed[file.key().section(u'/', 0, 0)] << file.key().section(u'/', 1);
        }
        for (auto folder = listed.cbegin(); folder != listed.cend(); ++folder) {
            // A case that plants its own CMakeLists.txt keeps it, so library and listing rules can
            // be tested.
            if (files.contains(folder.key() + QStringLiteral("/CMakeLists.txt")))
                continue;
            const bool window = folder.key() == QLatin1String("ui") || folder.key() == QLatin1String("app");
            // ui and app go into qelbix_gui, cli into qelbix_cli, and every other folder into
            // qelbix_engine. Every planted file is listed, so NotListed can only come from a list
            // a case brings itself.
            const char* library = window ? "qelbix_gui" : folder.key() == QLatin1String("cli") ? "qelbix_cli" : "qelbix_engine";
            WriteBytes(PathOf(folder.key() + QStringLiteral("/CMakeLists.txt")),
                       "target_sources(" + QByteArray(library) + " PRIVATE\n  " +
                           folder.value().join(QStringLiteral("\n  ")).toUtf8() + "\n)\n");
        }
        // Uses the real Qt header names, as the tree test does.
        return ScanLayers(Folder(), QtWindowHeaderNames());
    }
};

TEST_F(PlantedLayerTest, EachKindOfViolationIsReportedAtItsLine)
{
    // Each case plants a tree that breaks exactly one rule. Engine folders may not include window
    // headers, by bare name or by QtGui/ or QtWidgets/ path, nor files under ui or app, by root or
    // relative path. OS headers, errno and E constants, environment reads, /proc paths and
    // platform #if are caught even in ui. Platform #if is reported even inside platform/.
    const struct {
        const char* Name;
        // cli may not pull in window code, and neither engine nor window may include cli. A
        // CMakeLists.txt line that builds into, or links, the wrong library is reported at that
        // line, and a file left out of its folder's list, even as a commented name, is NotListed.
        QMap<QString, QByteArray> Files;
        const char* Location;  // file:line
        QString Rule;
    } cases[] = {
        {"widget class header", {{"shell/A.cpp", "#include \"A.h\"\n#include <QWidget>\n"}}, "shell/A.cpp:2",
         LayerRules::WindowHeaderInEngine},
        {"module path", {{"servers/B.h", "#pragma once\n\n#include <QtGui/QImage>\n"}}, "servers/B.h:3",
         LayerRules::WindowHeaderInEngine},
        {"ui header by root path", {{"ui/frmMain.h", "#pragma once\n"}, {"check/C.cpp", "#include \"ui/frmMain.h\"\n"}},
         "check/C.cpp:1", LayerRules::WindowFileInEngine},
        {"ui header by relative path",
         {{"ui/frmMain.h", "#pragma once\n"}, {"downloads/D.cpp", "int a;\n#include \"../ui/frmMain.h\"\n"}},
         "downloads/D.cpp:2", LayerRules::WindowFileInEngine},
        {"app file", {{"shell/E.cpp", "#include \"app/Entry.h\"\n"}}, "shell/E.cpp:1", LayerRules::WindowFileInEngine},
        {"POSIX header in the engine", {{"shell/F.cpp", "#include <QString>\n#include <unistd.h>\n"}}, "shell/F.cpp:2",
         LayerRules::OsHeader},
        {"system header in the window layer", {{"ui/G.cpp", "\n\n#include <sys/stat.h>\n"}}, "ui/G.cpp:3",
         LayerRules::OsHeader},
        {"errno", {{"ui/H.cpp", "int f()\n{\n    return errno;\n}\n"}}, "ui/H.cpp:3", LayerRules::ErrorNumber},
        {"error constant", {{"check/I.cpp", "bool f(int e) { return e == ENOENT; }\n"}}, "check/I.cpp:1",
         LayerRules::ErrorNumber},
        {"getenv", {{"downloads/J.cpp", "auto home = std::getenv(\"HOME\");\n"}}, "downloads/J.cpp:1",
         LayerRules::Environment},
        {"qEnvironmentVariable", {{"servers/K.cpp", "\nQString x = qEnvironmentVariable(\"X\");\n"}}, "servers/K.cpp:2",
         LayerRules::Environment},
        {"/proc", {{"app/main.cpp", "QString exe = QStringLiteral(\"/proc/self/exe\");\n"}}, "app/main.cpp:1",
         LayerRules::ProcFileSystem},
        {"platform #if in platform/", {{"platform/L.cpp", "#ifdef Q_OS_WIN\n#endif\n"}}, "platform/L.cpp:1",
         LayerRules::PlatformIf},
        {"platform #if in the window layer", {{"ui/M.cpp", "int a;\n#  if defined(__linux__) && 1\n#endif\n"}},
         "ui/M.cpp:2", LayerRules::PlatformIf},
        {"engine folder built into the window library",
         {{"shell/N.cpp", "int n;\n"}, {"shell/CMakeLists.txt", "# shell\ntarget_sources(qelbix_gui PRIVATE N.cpp)\n"}},
         "shell/CMakeLists.txt:2", LayerRules::WrongLibrary},
        {"window folder built into the engine",
         {{"ui/O.cpp", "int o;\n"}, {"ui/CMakeLists.txt", "target_sources(qelbix_engine PRIVATE O.cpp)\n"}},
         "ui/CMakeLists.txt:1", LayerRules::WrongLibrary},
        {"engine includes the headless program",
         {{"cli/HeadlessView.h", "#pragma once\n"}, {"check/R.cpp", "#include \"cli/HeadlessView.h\"\n"}}, "check/R.cpp:1",
         LayerRules::FrontEndFileIncluded},
        {"window includes the headless program",
         {{"cli/HeadlessView.h", "#pragma once\n"}, {"ui/S.cpp", "\n#include \"../cli/HeadlessView.h\"\n"}}, "ui/S.cpp:2",
         LayerRules::FrontEndFileIncluded},
        {"headless program includes a widget header", {{"cli/T.cpp", "#include <QtWidgets/QApplication>\n"}}, "cli/T.cpp:1",
         LayerRules::WindowHeaderInEngine},
        {"headless program includes the window", {{"ui/frmMain.h", "#pragma once\n"}, {"cli/U.cpp", "#include \"ui/frmMain.h\"\n"}},
         "cli/U.cpp:1", LayerRules::WindowFileInEngine},
        {"headless program built into the engine library",
         {{"cli/V.cpp", "int v;\n"}, {"cli/CMakeLists.txt", "add_library(qelbix_cli STATIC)\ntarget_sources(qelbix_engine PRIVATE V.cpp)\n"}},
         "cli/CMakeLists.txt:2", LayerRules::WrongLibrary},
        {"headless program linking the window library",
         {{"cli/W.cpp", "int w;\n"}, {"cli/CMakeLists.txt", "target_sources(qelbix_cli PRIVATE W.cpp)\ntarget_link_libraries(qelbix_cli qelbix_gui)\n"}},
         "cli/CMakeLists.txt:2", LayerRules::WrongLibrary},
        {"engine linking the headless program",
         {{"shell/X.cpp", "int x;\n"}, {"shell/CMakeLists.txt", "target_sources(qelbix_engine PRIVATE X.cpp)\n\ntarget_link_libraries(qelbix_engine qelbix_cli)\n"}},
         "shell/CMakeLists.txt:3", LayerRules::WrongLibrary},
        {"file not listed",
         {{"servers/P.cpp", "int p;\n"}, {"servers/Q.cpp", "int q;\n"},
          {"servers/CMakeLists.txt", "target_sources(qelbix_engine PRIVATE\n  P.cpp\n  # Q.cpp\n)\n"}},
         "servers/Q.cpp:1", LayerRules::NotListed},
    };
    for (const auto& c : cases) {
        // The folder is wiped before each case, so files left by an earlier case cannot add
        // reports.
        QDir(Folder()).removeRecursively();
        QDir().mkpath(Folder());
        const QList<TLayerViolation> violations = Scan(c.Files);
        QStringList reported;
        for (const TLayerViolation& violation : violations)
            reported << violation.Text();
        // Stops at the first case with a wrong count, and the joined texts show what was found
        // instead.
        ASSERT_EQ(violations.size(), 1) << c.Name << ": " << reported.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(violations[0].File + u':' + QString::number(violations[0].Line), QString::fromLatin1(c.Location)) << c.Name;
        EXPECT_EQ(violations[0].Rule, c.Rule) << c.Name;
    }
}

TEST_F(PlantedLayerTest, WhatEachLayerMayDoIsNotReported)
{
    // platform may use POSIX headers, errno, getenv and /proc. ui may include widget headers,
    // shell and its own files, and shell may include platform. cli may include shell and its own
    // headers and link the engine. Words inside comments, string, raw-string and character
    // literals, digit separators, a division by a name ending in Proc, a #if on a project macro
    // and the class name EOSError are not taken as violations.
    const QList<TLayerViolation> violations = Scan({
        {"platform/P.cpp", "#include <unistd.h>\n#include <cerrno>\nint f() { return errno == EINTR ? 0 : getenv(\"X\") != nullptr; }\n"
                           "const char* self = \"/proc/self/exe\";\n"},
        {"ui/W.cpp", "#include <QWidget>\n#include \"shell/S.h\"\n#include \"frmMain.h\"\n"},
        {"ui/frmMain.h", "#pragma once\n#include <QImage>\n"},
        {"shell/S.h", "#pragma once\n#include <QString>\n#include \"platform/P.h\"\n"},
        {"shell/S.cpp", "// errno, getenv and <unistd.h> in a comment; /proc/self too\n"
                        "/* #include <QWidget>\n   ENOENT */\n"
                        "const char* a = \"errno getenv ENOENT\";\n"
                        "const char* b = R\"x(errno \"qgetenv\")x\";\n"
                        "char c = '\\'';\n"
                        "int d = 1'000'000; int perProc = d/proc;\n"
                        "#if defined(QELBIX_WERROR)\n#endif\n"
                        "class EOSError;\n"},
        {"shell/DeploymentDefaults.h.in", "#define X \"@X@\"\n"},
        {"cli/Main.cpp", "#include <QCoreApplication>\n#include \"shell/S.h\"\n#include \"Session.h\"\n"},
        {"cli/Session.h", "#pragma once\n#include \"platform/P.h\"\n"},
        {"cli/CMakeLists.txt", "add_library(qelbix_cli STATIC)\ntarget_link_libraries(qelbix_cli PUBLIC qelbix_engine)\n"
                               "target_sources(qelbix_cli PRIVATE Session.h)\nadd_executable(qelbix_update Main.cpp)\n"
                               "target_link_libraries(qelbix_update PRIVATE qelbix_cli)\n"},
    });
    // Any report at all is a failure, printed in full.
    for (const TLayerViolation& violation : violations)
        ADD_FAILURE() << violation.Text().toStdString();
}

}  // namespace
