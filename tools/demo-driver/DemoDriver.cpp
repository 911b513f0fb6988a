// Drives the real updater window for the demo: starts it from an installation folder, opens the
// product list, picks a product (which checks it), downloads its outdated files (one by one, or as
// the full ZIP with "Full ZIP (all files)" ticked) and waits for the follow-up check, saving a
// screenshot of each stage. With "--action selfupdate" it lets the window find the newer updater
// published for the demo, shoots the offer and the download, and answers Download: the update
// helper then takes over and this process ends.
// Usage: demo-driver --install FOLDER --shots FOLDER [--action check|download|fullzip|selfupdate] [--product NAME]
#include "servers/ProductIdentity.h"
#include "servers/ServerTable.h"
#include "shell/DeploymentConfig.h"
#include "shell/UiLanguages.h"
#include "ui/MainWindowStartup.h"
#include "ui/SelfUpdatePanel.h"
#include "ui/UpdaterButton.h"
#include "ui/frmMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

void Wait(int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The whole screen where there is one (popups included), else the window alone.
void Shoot(TmainForm& form, const QString& file, bool wholeScreen)
{
    QPixmap shot;
    if (wholeScreen && QGuiApplication::primaryScreen())
        shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (shot.isNull() || shot.toImage().allGray())
        shot = form.grab();
    shot.save(file);
    std::printf("demo: %s  [%s]\n", qPrintable(file), qPrintable(form.lblStatus->StatusText()));
    std::fflush(stdout);
}

// 3 to 6: the rows waiting while the archive comes, one being extracted beside those already
// verified, all installed, and the follow-up check.
int RunFullZip(TmainForm& form, const QString& shots, int outdated)
{
    TFileRowsModel& rows = form.FState.Files;
    bool waitingShot = false;
    bool extractingShot = false;
    QObject::connect(&rows, &QAbstractItemModel::dataChanged, &form, [&] {
        const QString extracting = Translate(QStringLiteral("Extracting and verifying: %d / %d files")).section(u'%', 0, 0);
        if (extractingShot || rows.IndexOf(rows.ZipActiveFile()) < 0 || !form.lblStatus->StatusText().startsWith(extracting))
            return;
        for (int row = 0; row < rows.Count(); ++row) {
            if (rows.ZipState(rows.Name(row)) == zsExtracted) {
                extractingShot = true;
                Shoot(form, shots + QStringLiteral("/4-zip-extracting.png"), false);
                return;
            }
        }
    });
    const std::function<void(const QString&)> window = form.lblStatus->OnTextChanged;
    form.lblStatus->OnTextChanged = [&](const QString& text) {
        window(text);
        if (!waitingShot && text.startsWith(Translate(QStringLiteral("Full ZIP | ")))) {
            waitingShot = true;
            Shoot(form, shots + QStringLiteral("/3-zip-waiting.png"), false);
        } else if (text == Translate(QStringLiteral("Download complete"))) {
            Shoot(form, shots + QStringLiteral("/5-zip-installed.png"), false);
        }
    };
    form.btnLoad->click();
    Wait(300);
    Shoot(form, shots + QStringLiteral("/6-checked-again.png"), false);
    return outdated > 0 && form.FState.Files.Count() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(logos);
    QApplication::setApplicationName(QStringLiteral("QelbixNet Updater"));
    QString install;
    QString shots;
    QString action = QStringLiteral("download");
    QString product = QStringLiteral("Mistwood - Herb gathering");
    const QStringList arguments = application.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--install"))
            install = arguments[++i];
        else if (arguments[i] == QLatin1String("--shots"))
            shots = arguments[++i];
        else if (arguments[i] == QLatin1String("--action"))
            action = arguments[++i];
        else if (arguments[i] == QLatin1String("--product"))
            product = arguments[++i];
    }
    if (install.isEmpty() || shots.isEmpty()) {
        std::fprintf(stderr, "usage: demo-driver --install FOLDER --shots FOLDER [--action check|download|fullzip|selfupdate] [--product NAME]\n");
        return 2;
    }
    QDir().mkpath(shots);
    const TDeploymentConfig deployment = LoadDeploymentConfig(install + QStringLiteral("/deployment.xml"));
    Servers().Configure(deployment.Hosts, deployment.Port);

    TmainForm form;
    form.FState.Deployment = deployment;
    const bool selfUpdate = action == QLatin1String("selfupdate");
    if (selfUpdate) {
        // The offer comes up during start-up: shot, then Download; once the bar moves, shot again.
        auto* hands = new QTimer(&form);
        QObject::connect(hands, &QTimer::timeout, &form, [&form, hands, shots] {
            auto* panel = static_cast<TSelfUpdatePanel*>(form.findChild<QWidget*>(QStringLiteral("SelfUpdatePanel")));
            if (!panel || !panel->isVisible())
                return;
            if (panel->DownloadButton->isEnabled()) {
                hands->stop();
                Wait(500);
                Shoot(form, shots + QStringLiteral("/1-self-update-offer.png"), false);
                panel->DownloadButton->click();
                hands->start(5);
            } else if (panel->Progress->value() > 0) {
                hands->stop();
                Shoot(form, shots + QStringLiteral("/2-self-update-downloading.png"), false);
            }
        });
        hands->start(5);
    }
    TMainWindowStartup startup(form, selfUpdate ? QStringList() : QStringList{QStringLiteral("--skip-self-update")},
                               install + QStringLiteral("/QelbixNet Updater"));
    startup.FormCreate();
    startup.ShowStartupSplash();
    QElapsedTimer started;
    started.start();
    while (!form.FStartupLoaded && started.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    Wait(500);
    if (selfUpdate) {
        // Still here: the self-update did not hand over (nothing newer, or a failure was shown).
        std::fprintf(stderr, "demo-driver: the self-update did not take over\n");
        return 1;
    }

    // 1: the catalogue, opened, with the products that have updates marked.
    form.cbSelectProduct->showPopup();
    Wait(500);
    Shoot(form, shots + QStringLiteral("/1-catalogue.png"), true);
    form.cbSelectProduct->hidePopup();

    // 2: the product picked; picking checks it and lists its outdated files.
    const int index = form.FState.Products.IndexOf(product);
    if (index < 0) {
        std::fprintf(stderr, "demo-driver: the catalogue has no product \"%s\"\n", qPrintable(product));
        return 1;
    }
    form.cbSelectProduct->showPopup();
    form.cbSelectProduct->setCurrentIndex(index);
    form.cbSelectProduct->hidePopup();
    // "Full ZIP (all files)" is ticked for the full ZIP and unticked, as a user would, for the
    // download file by file.
    const bool fullZip = action == QLatin1String("fullzip");
    if (form.FBundleCheck->isVisible() && form.FBundleCheck->isChecked() != fullZip)
        form.FBundleCheck->click();
    Wait(300);
    Shoot(form, shots + QStringLiteral("/2-checked.png"), false);
    const int outdated = form.FState.Files.Count();
    if (fullZip)
        return RunFullZip(form, shots, outdated);
    if (action != QLatin1String("download"))
        return outdated > 0 ? 0 : 1;

    // 3 to 5: downloading, the download complete, the follow-up check.
    bool shotWhileDownloading = false;
    const std::function<void(const QString&)> window = form.lblStatus->OnTextChanged;
    form.lblStatus->OnTextChanged = [&](const QString& text) {
        window(text);
        if (!shotWhileDownloading && text.startsWith(Translate(QStringLiteral("Downloading: %d / %d | ")).section(u'%', 0, 0)) &&
            form.FState.Files.Count() < outdated) {
            shotWhileDownloading = true;
            Shoot(form, shots + QStringLiteral("/3-downloading.png"), false);
        } else if (text == Translate(QStringLiteral("Download complete"))) {
            Shoot(form, shots + QStringLiteral("/4-download-complete.png"), false);
        }
    };
    form.btnLoad->click();
    Wait(300);
    Shoot(form, shots + QStringLiteral("/5-checked-again.png"), false);
    return form.FState.Files.Count() == 0 ? 0 : 1;
}
