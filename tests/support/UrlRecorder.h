#pragma once

#include <QDesktopServices>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

// Takes the place of the system's web browser while it lives: every http and https address the
// program opens through QDesktopServices is written down instead of opened.
class TUrlRecorder final {
public:
    TUrlRecorder()
    {
        QObject::connect(&FBrowser, &QTextBrowser::sourceChanged, &FBrowser, [this](const QUrl& url) { Opened << url.toString(); });
        for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")})
            QDesktopServices::setUrlHandler(scheme, &FBrowser, "setSource");
    }
    ~TUrlRecorder()
    {
        for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    TUrlRecorder(const TUrlRecorder&) = delete;
    TUrlRecorder& operator=(const TUrlRecorder&) = delete;

    QStringList Opened;

private:
    // The browser only notes the address; it loads nothing.
    class TNotingBrowser final : public QTextBrowser {
    public:
        QVariant loadResource(int, const QUrl&) override { return QStringLiteral(" "); }
    };
    TNotingBrowser FBrowser;
};
