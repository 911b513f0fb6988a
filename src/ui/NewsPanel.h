#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QTextBrowser;
struct TDeploymentConfig;

// The news box under "News": the selected product's news as plain text with its web addresses as
// links, the footer with the "QelbixNet" link, and clicks that open only http and https links.
// Server text never reaches the box as HTML or rich text.
class TNewsPanel final : public QObject {
public:
    struct TNewsLink {
        int Start = 0;  // character position in the news text
        QString URL;
    };

    TNewsPanel(QTextBrowser* box, const TDeploymentConfig& deployment);

    void ShowProductNews(const QString& news);
    // Opens the link with the system's handler when the left button was used without dragging and
    // the link is an http or https address.
    void NewsLinkClick(const QString& link, Qt::MouseButton button);

    // The news without the lines the box never shows, trimmed.
    static QString NewsText(const QString& news, const QStringList& promoLines);
    // The web addresses of the news text in order, without trailing sentence marks.
    static QList<TNewsLink> FindNewsLinks(const QString& newsText);

    // Opens an address that a click chose; the system's default handler unless set otherwise.
    std::function<void(const QUrl& address)> OnOpenUrl;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTextBrowser* FBox;
    const TDeploymentConfig& FDeployment;
    bool FNewsDragging = false;
    bool FNewsDragStarted = false;
    QPoint FNewsMouseDown;
};

inline constexpr char NewsFooterText[] = "Kestrovane Bot Official - ";
inline constexpr char NewsFooterLink[] = "QelbixNet";
