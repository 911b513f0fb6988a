#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class TmainForm;
class TUpdaterButton;
struct TDeploymentConfig;

// The two link tables the dialogs and the tray menu share, from the deployment: contacts 0 Discord,
// 1 Teams, 2 Telegram; payment pages 0 to 4 for licences A to E. An index outside a table gives
// no address.
QString ContactLink(const TDeploymentConfig& deployment, int tag);
QString PaymentLink(const TDeploymentConfig& deployment, int tag);
// Opens a web address with the system's handler; an empty one opens nothing, and a handler that
// fails reports nothing.
void OpenLink(const QString& address);

// Lays out a link dialog at 96 DPI: the logo, the title (18 pt bold, 14 pt when longer than 24
// characters), the subtitle, a rule and one wide button per link, 58 pixels apart; then
// FinishDialog. The client is 460 wide and 58 x lastButton + 202 high.
void BuildLinkDialog(QDialog* form, const QString& title, const QString& subtitle, int lastButton,
                     const QList<TUpdaterButton*>& buttons);

// A modal dialog of link buttons, made without an owner and centred on the main window; each
// button opens its own address.
class TLinkDialog : public QDialog {
public:
    TLinkDialog(QWidget* centreOn, const QString& title, const QString& subtitle, const QStringList& captions,
                const QStringList& targets);
    TUpdaterButton* Button(int index) const { return FButtons.value(index); }
    int ButtonCount() const { return static_cast<int>(FButtons.size()); }

protected:
    // The click of a button: the first button that is the sender opens its address.
    void ButtonClick(QObject* sender);

private:
    QList<TUpdaterButton*> FButtons;
    QStringList FTargets;
};

// "Websites": the maker's website, the bot's setup guide and the scripts page.
class TResourcesForm final : public TLinkDialog {
public:
    TResourcesForm(QWidget* centreOn, const TDeploymentConfig& deployment);
};

// "Contacts": Discord, Teams, Telegram.
class TContactsForm final : public TLinkDialog {
public:
    TContactsForm(QWidget* centreOn, const TDeploymentConfig& deployment);
};

// "Kestrovane Bot Licenses": the payment pages of licences A to E.
class TBotKeysForm final : public TLinkDialog {
public:
    TBotKeysForm(QWidget* centreOn, const TDeploymentConfig& deployment);
};

// The main window's link buttons.
void btnResourceClick(TmainForm& form);
void btnContactsClick(TmainForm& form);
void btnBotKeysClick(TmainForm& form);
// Opens the page where scripts and plug-ins are offered.
void btnInfoClick(TmainForm& form);

// The web pages below the maker's website.
inline constexpr char ScriptsPagePath[] = "/scripts";
inline constexpr char SetupGuidePagePath[] = "/bot/installation-instructions/";
inline constexpr char CustomScriptPagePath[] = "/pages/script-order/";
