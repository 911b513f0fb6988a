/*
 * Builds the tray icon's popup menu from the form's designed menu by inserting extra items before
 * its last separator. Each item is connected to a lambda that calls back into the form.
 * RefreshTrayMenu runs before every opening and re-reads the state: whether items are enabled, the
 * captions and the autostart mark. The file also holds the window's hide and restore paths, which
 * share the FShuttingDown and FRestoringFromTray flags, and the handlers for the server,
 * autostart, close-action and close items.
 */
#include "TrayMenu.h"

#include "AutoCheck.h"
#include "CheckHandlers.h"
#include "DarkPopupMenus.h"
#include "LinkDialogs.h"
#include "SelfUpdatePanel.h"
#include "TrayMenuIcons.h"
#include "TrayNotice.h"
#include "frmMain.h"
#include "platform/AppLifetime.h"
#include "platform/Exceptions.h"
#include "servers/ServerSelection.h"
#include "servers/ServerTable.h"
#include "shell/Diagnostics.h"
#include "shell/SettingKeys.h"
#include "shell/StartupMode.h"
#include "shell/UiLanguages.h"

#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

namespace {

// Property names set on actions. The English text lets the icon choice work whatever the current
// language; the tag records the item's index within its submenu.
constexpr char EnglishHint[] = "englishHint";
constexpr char TagProperty[] = "menuTag";
const char* const LicenseLetters[] = {"A", "B", "C", "D", "E"};
// By tag: the translation table holds each caption whole.
const char* const ServerCaptions[] = {"Automatic", "Server 1", "Server 2", "Server 3"};

// Inserts a translated item before the given action. The untranslated text is kept in the
// EnglishHint property.
QAction* RunTimeItem(QMenu* menu, QAction* before, const char* english)
{
    auto* item = new QAction(Translate(QString::fromLatin1(english)), menu);
    item->setProperty(EnglishHint, QString::fromLatin1(english));
    menu->insertAction(before, item);
    return item;
}

QMenu* RunTimeSubmenu(QMenu* menu, QAction* before, const char* english, const char* name)
{
    auto* submenu = new QMenu(menu);
    submenu->setObjectName(QString::fromLatin1(name));
    submenu->menuAction()->setText(Translate(QString::fromLatin1(english)));
    submenu->menuAction()->setProperty(EnglishHint, QString::fromLatin1(english));
    menu->insertAction(before, submenu->menuAction());
    return submenu;
}

// Valid only for tags 0 to 3, the size of ServerCaptions.
QString ServerCaption(int tag)
{
    return Translate(QString::fromLatin1(ServerCaptions[tag]));
}

bool WindowOutOfSight(const TmainForm& form)
{
    return !form.isVisible() || form.isMinimized();
}

// Ticks exactly the item whose tag matches and clears every other one.
void CheckServerItem(TmainForm& form, int tag)
{
    for (QAction* item : form.FServerMenu->actions())
        item->setChecked(item->property(TagProperty).toInt() == tag);
}

}  // namespace

void BuildTrayMenu(TmainForm& form)
{
    QMenu* menu = form.PopupMenu1;
    QAction* n2 = nullptr;
    // Keeps the last separator. Every run-time item goes in front of it, so the items appear in
    // the order they are created here.
    for (QAction* item : menu->actions()) {
        if (item->isSeparator())
            n2 = item;
    }
    menu->removeAction(form.miAutoCheck);
    // value(2) gives null when the menu has fewer than three actions, and insertAction then
    // appends the item at the end.
    menu->insertAction(menu->actions().value(2), form.miAutoCheck);

    menu->insertSeparator(n2);
    // Each lambda captures the form by reference. Using the form as the connection context ends
    // the connections when the form is destroyed.
    QObject::connect(RunTimeItem(menu, n2, "Kestrovane Bot Website"), &QAction::triggered, &form,
                     [&form] { OpenLink(form.FState.Deployment.Link(QStringLiteral("website"))); });
    QObject::connect(RunTimeItem(menu, n2, "Kestrovane Bot Scripts"), &QAction::triggered, &form,
                     [&form] { OpenLink(form.FState.Deployment.WebsitePage(QString::fromLatin1(ScriptsPagePath))); });
    QObject::connect(RunTimeItem(menu, n2, "Bot setup guide"), &QAction::triggered, &form,
                     [&form] { OpenLink(form.FState.Deployment.WebsitePage(QString::fromLatin1(SetupGuidePagePath))); });
    QMenu* contacts = RunTimeSubmenu(menu, n2, "Need help? Contact us", "ContactMenu");
    int tag = 0;
    // Tags 0, 1 and 2 follow the order of this list and are passed to ContactLink.
    for (const char* caption : {"Discord", "Teams", "Telegram"}) {
        QAction* item = contacts->addAction(QString::fromLatin1(caption));
        item->setProperty(TagProperty, tag);
        QObject::connect(item, &QAction::triggered, &form, [&form, tag] { OpenLink(ContactLink(form.FState.Deployment, tag)); });
        ++tag;
    }
    QMenu* purchase = RunTimeSubmenu(menu, n2, "Purchase", "PurchaseMenu");
    tag = 0;
    // Tags 0 to 4 index both LicenseLetters and PaymentLink. RefreshTrayMenu rebuilds the captions
    // from the same tags.
    for (const char* letter : LicenseLetters) {
        QAction* item = purchase->addAction(Translate(QStringLiteral("License")) + u' ' + QLatin1String(letter));
        item->setProperty(TagProperty, tag);
        QObject::connect(item, &QAction::triggered, &form, [&form, tag] { OpenLink(PaymentLink(form.FState.Deployment, tag)); });
        ++tag;
    }
    QObject::connect(RunTimeItem(menu, n2, "Order custom script"), &QAction::triggered, &form,
                     [&form] { OpenLink(form.FState.Deployment.WebsitePage(QString::fromLatin1(CustomScriptPagePath))); });
    menu->insertSeparator(n2);

    form.FServerMenu = RunTimeSubmenu(menu, n2, "Change server", "ServerMenu");
    // An exclusive group makes the server items behave as radio items. BuildMenuIcons also uses
    // the group to give them no icon.
    auto* servers = new QActionGroup(form.FServerMenu);
    servers->setExclusive(true);
    // Without a config, the setting's default chooses the ticked item.
    const int chosen = form.FConfig ? form.FConfig->Read(SettingKeys::ManualServer) : SettingKeys::ManualServer.Default;
    for (int server = 0; server <= 3; ++server) {
        QAction* item = form.FServerMenu->addAction(ServerCaption(server));
        item->setCheckable(true);
        item->setChecked(server == chosen);
        item->setProperty(TagProperty, server);
        servers->addAction(item);
        QObject::connect(item, &QAction::triggered, &form, [&form, server] { ServerMenuClick(form, server); });
    }
    form.FWindowsStartup = RunTimeItem(menu, n2, "Start updater with Windows");
    form.FWindowsStartup->setObjectName(QStringLiteral("WindowsStartup"));
    form.FWindowsStartup->setCheckable(true);
    // Any failure is caught here and shown in an error box, so it never reaches the menu's event
    // handling.
    QObject::connect(form.FWindowsStartup, &QAction::triggered, &form, [&form] {
        try {
            ToggleWindowsStartup(form);
        } catch (...) {
            ShowErrorBox(form, FailureMessage());
        }
    });
    QObject::connect(RunTimeItem(menu, n2, "Ask again when closing"), &QAction::triggered, &form, [&form] { ResetCloseAction(form); });

    QObject::connect(form.miAutoCheck, &QAction::triggered, &form, [&form] { miAutoCheckClick(form); });
    QObject::connect(form.miCheckForUpdates, &QAction::triggered, &form, [&form] { miCheckForUpdatesClick(form); });
    QObject::connect(form.Timer1, &QTimer::timeout, &form, [&form] { Timer1Timer(form); });
    QObject::connect(menu, &QMenu::aboutToShow, &form, [&form] { RefreshTrayMenu(form); });
    // This runs after every item exists, so the icon choice can see the radio group and the
    // checkable flags.
    BuildMenuIcons(menu);
    // One refresh at build time gives the menu correct state before its first opening.
    RefreshTrayMenu(form);
}

void RefreshTrayMenu(TmainForm& form)
{
    // This is the same condition under which ServerMenuClick refuses a choice.
    form.FServerMenu->menuAction()->setEnabled(!form.WorkflowBusy() && form.cbSelectProduct->isEnabled());
    form.miShow->setText(Translate(WindowOutOfSight(form) ? QStringLiteral("Show") : QStringLiteral("Hide")));
    const std::optional<QString> command = ReadAutostartCommand();
    // The mark reflects the autostart entry as it stands now, not the last click.
    form.FWindowsStartup->setChecked(command && IsOwnStartupCommand(*command, form.FExecutablePath));
    // Captions are rebuilt from their tags, so a language change shows at the next opening.
    for (QAction* item : form.FServerMenu->actions())
        item->setText(ServerCaption(item->property(TagProperty).toInt()));
    if (QMenu* purchase = form.PopupMenu1->findChild<QMenu*>(QStringLiteral("PurchaseMenu"))) {
        for (QAction* item : purchase->actions())
            item->setText(Translate(QStringLiteral("License")) + u' ' + QLatin1String(LicenseLetters[item->property(TagProperty).toInt()]));
    }
    ApplyDarkMenu(form.PopupMenu1);
}

void ToggleWindowFromTray(TmainForm& form)
{
    if (form.FShuttingDown)
        return;
    if (WindowOutOfSight(form))
        RestoreFromTray(form);
    else
        HideInTray(form);
}

void HideInTray(TmainForm& form)
{
    // The icon is shown before the window hides, so there is always a way back.
    if (TrayAvailable()) {
        form.TrayIcon1->show();
        form.hide();
    } else {
        form.showMinimized();
    }
}

void RestoreFromTray(TmainForm& form)
{
    // The flag guards against re-entry while show() and activation raise restore events of their
    // own.
    if (form.FShuttingDown || form.FRestoringFromTray)
        return;
    {
        form.FRestoringFromTray = true;
        // The scope guard clears the flag when the block ends, even if something in it throws.
        const auto restored = qScopeGuard([&form] { form.FRestoringFromTray = false; });
        form.FStartInTray = false;
        SetMainWindowShowAllowed(true);
        form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
        form.show();
        form.raise();
        form.activateWindow();
        RefreshFocusCues(form);
        form.repaint();
    }
    // This runs after the guard has been released. A self-update that was held back until the
    // window first appeared runs once the startup data is loaded.
    if (form.FStartupLoaded && form.FPendingSelfUpdate) {
        form.FPendingSelfUpdate = false;
        CheckForSelfUpdate(form);
    }
}

void WindowRestored(TmainForm& form)
{
    if (form.FRestoringFromTray || form.FShuttingDown)
        return;
    // Deferring with a zero timeout makes the restore run after the current event has been
    // handled.
    QTimer::singleShot(0, &form, [&form] { RestoreFromTray(form); });
}

void RefreshFocusCues(TmainForm& form)
{
    // Deferred to the next pass of the event loop, after the pending events from showing and
    // activating the window. The news box alone keeps its focus.
    QTimer::singleShot(0, &form, [&form] {
        if (QWidget* focused = form.focusWidget(); focused && focused != form.memInfo)
            focused->clearFocus();
        form.cbSelectProduct->update();
        if (form.FBundleCheck)
            form.FBundleCheck->update();
    });
}

void ServerMenuClick(TmainForm& form, int tag)
{
    const int current = form.FConfig ? form.FConfig->Read(SettingKeys::ManualServer) : SettingKeys::ManualServer.Default;
    if (form.WorkflowBusy() || !form.cbSelectProduct->isEnabled() || !form.FConfig) {
        // By the time this handler runs, the exclusive group has already ticked the clicked item,
        // so a refused choice must tick the current item again.
        CheckServerItem(form, current);  // the menu ticked the item already
        return;
    }
    form.FConfig->Write(SettingKeys::ManualServer, tag);
    ApplyServerChoice(tag);
    form.FProductRefreshNeeded = true;
    // The cached manifests came from the previous server, so they are dropped, and the product
    // list is marked for a reload.
    form.FState.Manifests.Clear();
    // Tag 0 means automatic. A failure to pick a server is only logged, and the choice is still
    // saved.
    if (tag == 0) {
        try {
            SelectServersAutomatically(*form.FConfig);
        } catch (const Exception& error) {
            LogDiagnostics(QStringLiteral("automatic server selection failed: ") + error.Message());
        }
    }
    CheckServerItem(form, tag);
    form.UpdateCheckButton();
}

void ToggleWindowsStartup(TmainForm& form)
{
    // The checkable action has already flipped its own mark. Refreshing resets the mark to the
    // real entry, so wasChecked holds the actual state.
    RefreshTrayMenu(form);
    const bool wasChecked = form.FWindowsStartup->isChecked();
    const QString folder = QFileInfo(AutostartEntryPath()).absolutePath();
    if (!QDir().mkpath(folder))
        throw Exception(Translate(QStringLiteral("Cannot change Windows startup settings.")));
    // Any failure while writing is logged with its detail and re-thrown as one translated message.
    // The mark changes only when the write succeeds.
    try {
        if (!wasChecked)
            WriteAutostartCommand(StartupCommand(form.FExecutablePath));
        else
            RemoveAutostartEntry();
    } catch (const Exception& error) {
        LogDiagnostics(QStringLiteral("autostart entry: ") + error.Message());
        throw Exception(Translate(QStringLiteral("Cannot change Windows startup settings.")));
    }
    form.FWindowsStartup->setChecked(!wasChecked);
}

void ResetCloseAction(TmainForm& form)
{
    if (form.FConfig)
        form.FConfig->Write(SettingKeys::CloseAction, 0);
    ShowTrayNotice(form, Translate(QStringLiteral("The updater will ask what to do next time you close it.")));
}

void miCloseClick(TmainForm& form)
{
    // While a self-update runs, Close does not exit. It marks the update as cancelled and brings
    // the window back.
    if (form.FSelfUpdateActive) {
        form.FSelfUpdateCancelled = true;
        form.FSelfUpdateChoice = 2;
        RestoreFromTray(form);
        return;
    }
    if (form.FDownloading || form.FetchingManifest()) {
        RestoreFromTray(form);
        ShowTrayNotice(form, Translate(QStringLiteral("Finish or stop the current operation before closing the updater.")));
        return;
    }
    form.FExitRequested = true;
    // The flag is set only for the duration of close(), so code that runs during the close can
    // tell that it came from this menu item.
    const auto done = qScopeGuard([&form] { form.FExitRequested = false; });
    form.close();
}

void ShowTrayMenuFromWindow(TmainForm& form)
{
    // The menu opens at the bottom-left corner of the title bar. Without a title bar nothing
    // happens.
    if (form.FTitleBar)
        form.PopupMenu1->popup(form.FTitleBar->mapToGlobal(QPoint(0, form.FTitleBar->height())));
}
