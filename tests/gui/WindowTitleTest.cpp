#include "ui/ApplicationTitle.h"
#include "ui/frmMain.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

const QString Caption = QStringLiteral("QelbixNet Updater");

// Puts the application's names back when a test that changed them ends.
class ScopedApplicationNames final {
public:
    ScopedApplicationNames() : FName(QGuiApplication::applicationName()), FDisplayName(QGuiApplication::applicationDisplayName()) {}
    ~ScopedApplicationNames()
    {
        QGuiApplication::setApplicationName(FName);
        QGuiApplication::setApplicationDisplayName(FDisplayName);
    }
    ScopedApplicationNames(const ScopedApplicationNames&) = delete;
    ScopedApplicationNames& operator=(const ScopedApplicationNames&) = delete;

private:
    QString FName;
    QString FDisplayName;
};

// Qt appends the application's display name to every window title that does not end with it; the
// caption must therefore end with the display name for the desktop to show the caption alone.
TEST(WindowTitleTest, CaptionIsWhatTheDesktopShows)
{
    const ScopedApplicationNames names;
    ApplyApplicationTitle();
    TmainForm form;
    EXPECT_EQ(form.windowTitle(), Caption);
    EXPECT_TRUE(form.windowTitle().endsWith(QGuiApplication::applicationDisplayName()))
        << "the desktop would show \"" << form.windowTitle().toStdString() << " \u2014 "
        << QGuiApplication::applicationDisplayName().toStdString() << "\"";
    EXPECT_EQ(QString::fromLatin1(UpdaterCaption), Caption) << "the message boxes' caption";
}

}  // namespace
