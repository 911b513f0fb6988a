/*
 * Builds the link dialogs and opens their web addresses. TLinkDialog makes one button per caption
 * and lays them out through BuildLinkDialog; a click opens the target at the same index through
 * OpenLink. Each of the three derived forms only chooses its title, captions, targets and icons.
 * Addresses come from the deployment configuration, either by role name or, for contacts and
 * payments, through fixed role tables indexed by a tag. The button handlers run each dialog
 * modally on the stack, and it is destroyed when it closes.
 */
#include "LinkDialogs.h"

#include "ProductLogos.h"
#include "UpdaterButton.h"
#include "UpdaterFonts.h"
#include "UpdaterPalette.h"
#include "frmMain.h"
#include "shell/DeploymentConfig.h"
#include "shell/UiLanguages.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QUrl>

namespace {

constexpr int DialogWidth = 460;
constexpr int LongTitleLength = 24;
const QColor TitleColour{245, 245, 245};
const QColor SubtitleColour{238, 204, 45};
const QColor RuleColour{167, 108, 29};

// The order of each table is the tag order used by ContactLink and PaymentLink.
const char* const ContactRoles[] = {"discord", "teams", "telegram"};
const char* const PaymentRoles[] = {"license-a", "license-b", "license-c", "license-d", "license-e"};

template <std::size_t Count>
QString TableLink(const TDeploymentConfig& deployment, const char* const (&roles)[Count], int tag)
{
    // Tags outside the table give an empty string, which OpenLink ignores.
    if (tag < 0 || tag >= static_cast<int>(Count))
        return {};
    return deployment.Link(QString::fromLatin1(roles[tag]));
}

void Colour(QWidget* widget, const QColor& colour)
{
    // Works on a copy of the widget's palette, so only the text colour changes.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

}  // namespace

QString ContactLink(const TDeploymentConfig& deployment, int tag)
{
    return TableLink(deployment, ContactRoles, tag);
}

QString PaymentLink(const TDeploymentConfig& deployment, int tag)
{
    return TableLink(deployment, PaymentRoles, tag);
}

void OpenLink(const QString& address)
{
    // An empty address is skipped without calling the desktop services.
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

void BuildLinkDialog(QDialog* form, const QString& title, const QString& subtitle, int lastButton,
                     const QList<TUpdaterButton*>& buttons)
{
    form->setWindowTitle(title);
    form->setWindowIcon(QIcon(QPixmap::fromImage(MainLogo())));
    form->setFont(UpdaterPointFont(10));
    form->setAutoFillBackground(true);
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, UpdaterPalette::WindowBackground);
    palette.setColor(QPalette::WindowText, UpdaterPalette::WindowText);
    palette.setColor(QPalette::ButtonText, Qt::white);
    form->setPalette(palette);
    // The height grows by 58 pixels per button after the first: three buttons, with lastButton 2,
    // give 58 × 2 + 202 = 318.
    form->resize(DialogWidth, 58 * lastButton + 202);

    auto* logo = new QLabel(form);
    logo->setObjectName(QStringLiteral("LinkDialogLogo"));
    logo->setGeometry(24, 24, 40, 40);
    logo->setScaledContents(true);
    logo->setPixmap(QPixmap::fromImage(MainLogo()));
    auto* titleLabel = new QLabel(title, form);
    titleLabel->setObjectName(QStringLiteral("LinkDialogTitle"));
    titleLabel->setGeometry(82, 18, 354, 36);
    titleLabel->setFont(UpdaterPointFont(title.size() > LongTitleLength ? 14 : 18, true));
    Colour(titleLabel, TitleColour);
    auto* subtitleLabel = new QLabel(subtitle, form);
    subtitleLabel->setObjectName(QStringLiteral("LinkDialogSubtitle"));
    subtitleLabel->setGeometry(84, 56, 352, 42);
    subtitleLabel->setWordWrap(true);
    subtitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Colour(subtitleLabel, SubtitleColour);
    auto* rule = new QFrame(form);
    rule->setGeometry(24, 106, 412, 1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, RuleColour);
    rule->setPalette(rulePalette);

    QWidget* previous = nullptr;
    for (int i = 0; i < buttons.size(); ++i) {
        TUpdaterButton* button = buttons[i];
        // Each button is re-parented here, so the list may hold buttons made for another parent,
        // and the dialog owns them from then on.
        button->setParent(form);
        // Buttons are 46 high and start at 122, just under the rule at 106; the third sits at 122
        // + 116 = 238 and ends at 284 in a 318-pixel client.
        button->setGeometry(24, 122 + 58 * i, 412, 46);
        button->setFont(UpdaterPointFont(11));
        button->setCursor(Qt::PointingHandCursor);
        button->SetGlyphMargin(-1);
        // The tab order follows the order of the list.
        if (previous)
            QWidget::setTabOrder(previous, button);
        previous = button;
    }
    FinishDialog(form);
}

TLinkDialog::TLinkDialog(QWidget* centreOn, const QString& title, const QString& subtitle, const QStringList& captions,
                         const QStringList& targets)
    : QDialog(nullptr), FTargets(targets)
{
    // The buttons are made before the layout so BuildLinkDialog can place them, and each lambda
    // captures its own button so ButtonClick can find its index.
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new TUpdaterButton(this);
        button->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        button->setText(captions[i]);
        connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
        FButtons.append(button);
    }
    // lastButton is one less than the number of captions; with no captions it is -1 and the height
    // comes out at 144.
    BuildLinkDialog(this, title, subtitle, static_cast<int>(captions.size()) - 1, FButtons);
    if (centreOn)
        move(centreOn->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TLinkDialog::ButtonClick(QObject* sender)
{
    for (int i = 0; i < FButtons.size(); ++i) {
        if (FButtons[i] == sender) {
            // A button with no target at its index gets an empty string from value and opens
            // nothing.
            OpenLink(FTargets.value(i));
            return;
        }
    }
}

TResourcesForm::TResourcesForm(QWidget* centreOn, const TDeploymentConfig& deployment)
    : TLinkDialog(centreOn, Translate(QStringLiteral("Websites")), Translate(QStringLiteral("Useful links and setup instructions")),
                  {Translate(QStringLiteral("Kestrovane Bot website")), Translate(QStringLiteral("Bot setup guide")),
                   Translate(QStringLiteral("Kestrovane Bot Scripts"))},
                  {deployment.Link(QStringLiteral("website")), deployment.WebsitePage(QString::fromLatin1(SetupGuidePagePath)),
                   deployment.WebsitePage(QString::fromLatin1(ScriptsPagePath))})
{
    setObjectName(QStringLiteral("ResourcesForm"));
    // The icons follow the caption order given to the base constructor.
    Button(0)->SetIcon(uiWeb);
    Button(1)->SetIcon(uiGuide);
    Button(2)->SetIcon(uiScripts);
}

TContactsForm::TContactsForm(QWidget* centreOn, const TDeploymentConfig& deployment)
    : TLinkDialog(centreOn, Translate(QStringLiteral("Contacts")), Translate(QStringLiteral("Choose how to contact us")),
                  {QStringLiteral("Discord"), QStringLiteral("Teams"), QStringLiteral("Telegram")},
                  {ContactLink(deployment, 0), ContactLink(deployment, 1), ContactLink(deployment, 2)})
{
    setObjectName(QStringLiteral("ContactsForm"));
    Button(0)->SetIcon(uiDiscord);
    Button(1)->SetIcon(uiTeams);
    Button(2)->SetIcon(uiTelegram);
}

namespace {

const char* const LicenseNames[] = {"Kestrovane Bot License A", "Kestrovane Bot License B", "Kestrovane Bot License C",
                                    "Kestrovane Bot License D", "Kestrovane Bot License E"};

QStringList LicenseCaptions()
{
    QStringList captions;
    for (const char* name : LicenseNames)
        captions << Translate(QString::fromLatin1(name));
    return captions;
}

QStringList PaymentLinks(const TDeploymentConfig& deployment)
{
    QStringList links;
    // Five tags, one for each payment role and each licence name, so every button gets its own
    // page, in order.
    for (int tag = 0; tag < 5; ++tag)
        links << PaymentLink(deployment, tag);
    return links;
}

}  // namespace

TBotKeysForm::TBotKeysForm(QWidget* centreOn, const TDeploymentConfig& deployment)
    : TLinkDialog(centreOn, Translate(QStringLiteral("Kestrovane Bot Licenses")), Translate(QStringLiteral("Choose your license")),
                  LicenseCaptions(), PaymentLinks(deployment))
{
    setObjectName(QStringLiteral("BotKeysForm"));
    // Every licence button gets the same icon.
    for (int i = 0; i < ButtonCount(); ++i)
        Button(i)->SetIcon(uiLicense);
}

void btnResourceClick(TmainForm& form)
{
    // The dialog lives on the stack: exec blocks until it closes, and the dialog is destroyed on
    // return.
    TResourcesForm dialog(&form, form.FState.Deployment);
    dialog.exec();
}

void btnContactsClick(TmainForm& form)
{
    TContactsForm dialog(&form, form.FState.Deployment);
    dialog.exec();
}

void btnBotKeysClick(TmainForm& form)
{
    TBotKeysForm dialog(&form, form.FState.Deployment);
    dialog.exec();
}

void btnInfoClick(TmainForm& form)
{
    // Opens the page directly, with no dialog.
    OpenLink(form.FState.Deployment.Link(QStringLiteral("scripts-and-plugins")));
}
