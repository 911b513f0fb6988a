/*
 * Builds and drives the updater's main window, a fixed-size frameless form whose widgets sit at
 * fixed 96-DPI coordinates. The constructor creates the controls and wires their callbacks to
 * handlers that share FState: products, files and bundle totals. BuildWindowLayout then adds the
 * header, section labels, rules and full-ZIP box and re-lays the buttons. Its positions assume no
 * title bar, so it has to run before ApplyTitleBarOnce, which moves only the children that already
 * exist. Later vertical sums add TitleBarHeight() to the same base numbers. Product choice,
 * language, ticking files and the full-ZIP box update the controls and write to FConfig when it
 * exists.
 */
#include "frmMain.h"

#include "AutoCheck.h"
#include "CheckHandlers.h"
#include "CloseDialog.h"
#include "ConnectionFooter.h"
#include "ConnectionNotice.h"
#include "DarkPopupMenus.h"
#include "DownloadFolderPopup.h"
#include "DownloadHandlers.h"
#include "ErrorStatus.h"
#include "LinkDialogs.h"
#include "MainWindowView.h"
#include "NewsPanel.h"
#include "ProductLogos.h"
#include "ProductNames.h"
#include "TrayMenu.h"
#include "TrayMenuIcons.h"
#include "TrayNotice.h"
#include "UpdaterFonts.h"
#include "UpdaterPalette.h"
#include "check/TrackedProducts.h"
#include "downloads/DownloadRate.h"
#include "platform/Exceptions.h"
#include "shell/SettingKeys.h"
#include "shell/UiLanguages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWindow>

namespace {

// Sets all three text roles, so the colour holds whichever role the widget paints its text with.
void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

// A thin coloured bar: with autoFillBackground the Window colour fills the whole rectangle.
QFrame* MakeRule(QWidget* parent, const QRect& place, const QColor& colour)
{
    auto* rule = new QFrame(parent);
    rule->setGeometry(place);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, colour);
    rule->setPalette(palette);
    return rule;
}

}  // namespace

// Scales only direct children from 96-DPI numbers, truncating: at dpi 144, (18,98,644,34) becomes
// (27,147,966,51). Nested widgets keep their coordinates relative to their parent.
void ScaleChildren(QWidget* form, int dpi)
{
    if (dpi == 96)
        return;
    for (QWidget* child : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect place = child->geometry();
        child->setGeometry(place.left() * dpi / 96, place.top() * dpi / 96, place.width() * dpi / 96, place.height() * dpi / 96);
    }
}

// With LogicalDpi fixed at 96, the resize and ScaleChildren leave every size as it is. The real
// effect is making an ordinary dialog frameless and giving it the title bar. Windows that are
// already frameless, and popups, get no bar.
void FinishDialog(QWidget* dialog)
{
    // Qt lays widgets out in device-independent pixels: the 96-DPI numbers are already right.
    constexpr int LogicalDpi = 96;
    dialog->resize(dialog->width() * LogicalDpi / 96, dialog->height() * LogicalDpi / 96);
    ScaleChildren(dialog, LogicalDpi);
    if (dialog->windowFlags().testFlag(Qt::FramelessWindowHint) || dialog->windowFlags().testFlag(Qt::Popup))
        return;
    dialog->setWindowFlag(Qt::FramelessWindowHint, true);
    ApplyTitleBar(dialog);
}

// Creates every control at fixed client coordinates, before any title bar exists, and connects
// them. The header, the full-ZIP box and the final button layout come later, in BuildWindowLayout.
TmainForm::TmainForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("mainForm"));
    setWindowTitle(QStringLiteral("QelbixNet Updater"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(UpdaterFont(12));
    setAutoFillBackground(true);
    setMouseTracking(true);
    setPalette(UpdaterPalette::WindowPalette(palette()));

    FView = std::make_unique<TMainWindowView>(*this);
    FTrayNotice = std::make_unique<TTrayNotice>(*this);
    FFolderPopup = std::make_unique<TDownloadFolderPopup>(*this);
    // FDownloadBatch takes *FView, so FView has to be made first.
    FDownloadBatch = std::make_unique<TDownloadBatch>(FState, *FView);

    // The selector shows FState.Products directly; Add, Remove and Select on that model change
    // what it lists.
    cbSelectProduct = new TProductSelector(FState.Products, this);
    cbSelectProduct->setObjectName(QStringLiteral("cbSelectProduct"));
    cbSelectProduct->setGeometry(18, 98, 644, 34);
    cbSelectProduct->setFont(UpdaterFont(16));

    const auto makeButton = [this](const char* name, const QRect& place, const QString& caption) {
        auto* button = new TUpdaterButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(place);
        button->setText(caption);
        return button;
    };
    btnCheck = makeButton("btnCheck", {318, 138, 168, 32}, QStringLiteral("Check"));
    btnLoad = makeButton("btnLoad", {496, 138, 166, 32}, QStringLiteral("Download"));
    btnInfo = makeButton("btnInfo", {318, 180, 344, 30}, QStringLiteral("Get scripts and plugins"));
    btnResource = makeButton("btnResource", {318, 220, 168, 28}, QStringLiteral("Websites"));
    btnContacts = makeButton("btnContacts", {496, 220, 166, 28}, QStringLiteral("Contacts"));
    btnBotKeys = makeButton("btnBotKeys", {318, 258, 344, 30}, QStringLiteral("Kestrovane Bot Licenses"));
    // Chosen languages go through ChooseLanguage, which applies them and then saves them.
    btnLanguage = new TLanguageButton(this);
    btnLanguage->setObjectName(QStringLiteral("btnLanguage"));
    btnLanguage->setGeometry(618, 22, 44, 28);
    btnLanguage->OnLanguageChosen = [this](int language) { ChooseLanguage(language); };

    // The list shows FState.Files, the same model whose OnUserTicked is wired below.
    memFiles = new TFileList(FState.Files, this);
    memFiles->setObjectName(QStringLiteral("memFiles"));
    memFiles->setGeometry(18, 162, 284, 322);
    memInfo = new QTextBrowser(this);
    memInfo->setObjectName(QStringLiteral("memInfo"));
    memInfo->setGeometry(318, 320, 344, 164);
    memInfo->setReadOnly(true);
    // Clicking a link does not make the browser navigate to it.
    memInfo->setOpenLinks(false);
    memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FNews = std::make_unique<TNewsPanel>(memInfo, FState.Deployment);

    lblStatus = new TStatusLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(18, 506, 644, 32);
    // Every status text change reaches lblStatusChange, which can end the Refresh mode of
    // btnCheck.
    lblStatus->OnTextChanged = [this](const QString& text) { lblStatusChange(text); };
    lblTotal = new QLabel(this);
    // Never shown; its text is still cleared when the product changes.
    lblTotal->setGeometry(470, 520, 3, 15);
    lblTotal->hide();
    ProgressBarTotal = new QProgressBar(this);
    ProgressBarTotal->setObjectName(QStringLiteral("ProgressBarTotal"));
    ProgressBarTotal->setGeometry(18, 545, 644, 10);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(18, 561, 644, 3);
    // Both bars get the same flat style and start empty; only their heights differ (10 px and 3
    // px).
    for (QProgressBar* bar : {ProgressBarTotal, ProgressBar1}) {
        bar->setTextVisible(false);
        bar->setValue(0);
        bar->setStyleSheet(
            QStringLiteral("QProgressBar { background: %1; border: none; } QProgressBar::chunk { background: %2; }")
                .arg(UpdaterPalette::Css(UpdaterPalette::ListBackground), UpdaterPalette::Css(UpdaterPalette::Progress)));
    }

    // Tray items made here are retranslated by their literal English captions in ApplyLanguage.
    // Items added later rely on the englishHint property instead.
    PopupMenu1 = new QMenu(this);
    const auto trayItem = [this](const char* name, const char* caption) {
        QAction* item = PopupMenu1->addAction(QString::fromLatin1(caption));
        item->setObjectName(QString::fromLatin1(name));
        return item;
    };
    miShow = trayItem("miShow", "Show");
    miCheckForUpdates = trayItem("miCheckForUpdates", "Check for updates");
    miAutoCheck = trayItem("miAutoCheck", "Automatic check for updates");
    miAutoCheck->setCheckable(true);
    PopupMenu1->addSeparator();
    miClose = trayItem("miClose", "Close");
    ApplyDarkMenu(PopupMenu1);
    BuildMenuIcons(PopupMenu1);
    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setContextMenu(PopupMenu1);
    connect(miShow, &QAction::triggered, this, &TmainForm::miShowClick);
    connect(miClose, &QAction::triggered, this, &TmainForm::miCloseClick);
    // A single click and a double click both end in RestoreFromTray; other activation reasons are
    // ignored here.
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            TrayIcon1Click();
        else if (reason == QSystemTrayIcon::DoubleClick)
            TrayIcon1DblClick();
    });
    connect(TrayIcon1, &QSystemTrayIcon::messageClicked, this, &TmainForm::TrayIcon1BalloonClick);
    Timer1 = new QTimer(this);
    // Only the interval is set; nothing here connects or starts the timer.
    Timer1->setInterval(AutoCheckIntervalMs);

    // Manifest errors are reported in the window's status area through ShowErrorStatus.
    FState.Manifests.SetErrorSink([this](const QString& message, const QString& detail) { ShowErrorStatus(*this, message, detail); });
    // Read each time the list asks, so it follows the box live. Before BuildWindowLayout,
    // FBundleCheck is null and the answer is false.
    memFiles->BundleTicked = [this] { return FBundleCheck && FBundleCheck->isVisible() && FBundleCheck->isChecked(); };
    memFiles->Downloading = [this] { return FDownloading; };
    // A product missing from ProductUpdates counts as having no update.
    cbSelectProduct->UpdateFlagOf = [this](const QString& text) {
        return FState.ProductUpdates.value(TrackedProductKey(FState, text), false);
    };
    cbSelectProduct->OnCloseUp = [this] { cbSelectProductCloseUp(); };
    FState.Files.OnUserTicked = [this](int row) { memFilesClickCheck(row); };
    // The default reaction to a product picked in cbSelectProductCloseUp; callers may replace it.
    OnProductPicked = [this](const QString& itemText, TProductTag tag) { CheckPickedProduct(*this, itemText, tag); };
    connect(btnCheck, &QPushButton::clicked, this, [this] { btnCheckClick(*this); });
    connect(btnLoad, &QPushButton::clicked, this, [this] { btnLoadClick(*this); });
    connect(btnInfo, &QPushButton::clicked, this, [this] { btnInfoClick(*this); });
    connect(btnResource, &QPushButton::clicked, this, [this] { btnResourceClick(*this); });
    connect(btnContacts, &QPushButton::clicked, this, [this] { btnContactsClick(*this); });
    connect(btnBotKeys, &QPushButton::clicked, this, [this] { btnBotKeysClick(*this); });
}

// Safe to call more than once: each widget is made only if it does not exist yet.
void TmainForm::CreateConnectionWidgets()
{
    if (!FNotice)
        FNotice = std::make_unique<TConnectionNotice>();
    if (!FFooter)
        FFooter = TConnectionFooter::CreateForForm(this);
}

// Defined here, where the included headers make the types held by the unique_ptr members complete.
TmainForm::~TmainForm() = default;

// A label with a fixed rectangle, font and colour.
QLabel* MakeFixedLabel(QWidget* parent, const QRect& place, const QString& text, int pointSize, bool bold,
                       const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setFont(UpdaterPointFont(pointSize, bold));
    SetTextColour(label, colour);
    return label;
}

// Builds the header, section labels, rules and full-ZIP controls, and re-lays the button column.
// Every y here excludes the title bar, so this must run before ApplyTitleBarOnce shifts the
// children.
void TmainForm::BuildWindowLayout()
{
    FHeaderLogo = new QLabel(this);
    FHeaderLogo->setObjectName(QStringLiteral("HeaderLogo"));
    FHeaderLogo->setGeometry(18, 18, 43, 43);
    FHeaderLogo->setScaledContents(true);
    FHeaderLogo->setPixmap(QPixmap::fromImage(MainLogo()));
    FHeaderTitle = MakeFixedLabel(this, {76, 11, 530, 36}, QStringLiteral("Kestrovane Bot"), 21, true, UpdaterPalette::HeaderTitle);
    FHeaderTitle->setObjectName(QStringLiteral("HeaderTitle"));
    FHeaderSubtitle = MakeFixedLabel(this, {78, 49, 584, 34}, QStringLiteral("Updater"), 11, false, UpdaterPalette::HeaderSubtitle);
    FHeaderSubtitle->setObjectName(QStringLiteral("HeaderSubtitle"));
    FHeaderSubtitle->setWordWrap(true);
    FHeaderSubtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The date sits at 163..183 and the list moves to 186 beneath it. SetProductUpdateDate below
    // then hides the empty date and puts the list back at 162.
    FUpdateDate = MakeFixedLabel(this, {18, 163, 284, 20}, QString(), 9, false, UpdaterPalette::UpdateDate);
    FUpdateDate->setObjectName(QStringLiteral("UpdateDate"));
    FUpdateDate->setWordWrap(true);
    FUpdateDate->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    memFiles->setGeometry(18, 186, 284, 298);
    SetProductUpdateDate(QString());

    FFilesLabel = MakeFixedLabel(this, {18, 139, 284, 18}, Translate(QStringLiteral("Files")), 9, true, UpdaterPalette::SectionLabel);
    FBundleCheck = new QCheckBox(Translate(QStringLiteral("Full ZIP (all files)")), this);
    FBundleCheck->setObjectName(QStringLiteral("BundleCheck"));
    // Shares the row of FFilesLabel, starting at x 75 to the right of the label text.
    FBundleCheck->setGeometry(75, 137, 220, 20);
    FBundleCheck->setChecked(true);
    FBundleCheck->setFocusPolicy(Qt::NoFocus);  // a quiet box: never a focus rectangle
    FBundleCheck->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; background: %2; spacing: 4px; }")
            .arg(UpdaterPalette::Css(UpdaterPalette::WindowText), UpdaterPalette::Css(UpdaterPalette::WindowBackground)));
    // Stays hidden until UpdateProductHeader finds a bundle product.
    FBundleCheck->hide();
    connect(FBundleCheck, &QCheckBox::clicked, this, &TmainForm::BundleCheckClick);
    // Gets its place and text only in UpdateBundleSummary, when there is a bundle to describe.
    FBundleSummary = new QLabel(this);
    FBundleSummary->setObjectName(QStringLiteral("BundleSummary"));
    QFont summaryFont = memFiles->font();
    summaryFont.setPointSize(8);
    FBundleSummary->setFont(summaryFont);
    SetTextColour(FBundleSummary, UpdaterPalette::StatusText);
    FBundleSummary->hide();

    FNewsLabel = MakeFixedLabel(this, {318, 298, 344, 18}, Translate(QStringLiteral("News")), 9, true, UpdaterPalette::SectionLabel);
    FTopRule = MakeRule(this, {18, 86, 644, 1}, UpdaterPalette::TopRule);
    FBottomRule = MakeRule(this, {18, 497, 644, 1}, UpdaterPalette::ControlBorder);

    const QString listCss =
        QStringLiteral("background: %1; color: %2; border: none;")
            .arg(UpdaterPalette::Css(UpdaterPalette::ListBackground), UpdaterPalette::Css(UpdaterPalette::ListText));
    // Zero-height add/sub lines leave a scroll bar with no arrow buttons.
    const QString scrollBarCss =
        QStringLiteral("QScrollBar:vertical { background: %1; width: 12px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %2; min-height: 24px; border-radius: 4px; margin: 2px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(UpdaterPalette::Css(UpdaterPalette::ListBackground), UpdaterPalette::Css(UpdaterPalette::HoverFace));
    memFiles->setStyleSheet(QStringLiteral("QListView { %1 }").arg(listCss) + scrollBarCss);
    memInfo->setStyleSheet(QStringLiteral("QTextBrowser { %1 }").arg(listCss) + scrollBarCss);
    memInfo->setUndoRedoEnabled(false);
    SetTextColour(lblStatus, UpdaterPalette::StatusText);

    QFont bold = font();
    bold.setBold(true);
    btnCheck->setFont(bold);
    btnLoad->setFont(bold);
    // Every button takes btnCheck's height of 32; load, contacts and websites also take its width
    // of 168.
    btnCheck->resize(btnCheck->width(), 32);
    for (TUpdaterButton* button : {btnLoad, btnInfo, btnResource, btnContacts, btnBotKeys})
        button->resize(button->width(), btnCheck->height());
    for (TUpdaterButton* button : {btnLoad, btnContacts, btnResource})
        button->resize(btnCheck->width(), button->height());
    constexpr int Gap = 10;
    // The button column is rebuilt from btnCheck at (318,138) with 10-px gaps. btnLoad moves to x
    // 496, and btnInfo and btnBotKeys span 318..663 (width 346). The rows land at y 180 for
    // btnInfo, 222 for websites and contacts, and 264 for btnBotKeys.
    btnLoad->move(btnCheck->geometry().right() + 1 + Gap, btnLoad->y());
    btnContacts->move(btnLoad->x(), btnContacts->y());
    btnInfo->resize(btnLoad->geometry().right() + 1 - btnCheck->x(), btnInfo->height());
    btnBotKeys->resize(btnInfo->width(), btnBotKeys->height());
    btnInfo->move(btnInfo->x(), btnCheck->geometry().bottom() + 1 + Gap);
    btnResource->move(btnResource->x(), btnInfo->geometry().bottom() + 1 + Gap);
    btnContacts->move(btnContacts->x(), btnResource->y());
    btnBotKeys->move(btnBotKeys->x(), btnResource->geometry().bottom() + 1 + Gap);

    btnCheck->SetIcon(uiCheck);
    btnLoad->SetIcon(uiDownload);
    btnInfo->SetIcon(uiScripts);
    btnResource->SetIcon(uiWeb);
    btnContacts->SetIcon(uiContacts);
    btnBotKeys->SetIcon(uiLicense);
    for (TUpdaterButton* button : {btnResource, btnContacts, btnBotKeys})
        button->SetGlyphMargin(-1);

    // Keeps the right edge at 661 and widens the button to 58: x becomes 604, y 10.
    const int languageRight = btnLanguage->geometry().right();
    btnLanguage->setGeometry(languageRight + 1 - 58, 10, 58, btnLanguage->height());

    FOpenFolder = new TUpdaterButton(this);
    FOpenFolder->setObjectName(QStringLiteral("DownloadSplitArrow"));
    // The folder button takes the right 30 px of btnLoad (x 634). btnLoad shrinks to 138, so
    // together they still cover the original 168, drawn as one joined button.
    FOpenFolder->setGeometry(btnLoad->geometry().right() + 1 - 30, btnLoad->y(), 30, btnLoad->height());
    FOpenFolder->setToolTip(Translate(QStringLiteral("Specify download folder")));
    FOpenFolder->SetIcon(uiFolder);
    FOpenFolder->SetJoin(TUpdaterButton::jLeftNeighbour);
    // Stays disabled until UpdateFolderButton sees a selected product.
    FOpenFolder->setEnabled(false);
    connect(FOpenFolder, &QPushButton::clicked, this, [this] { FFolderPopup->ShowDownloadFolderPopup(); });
    btnLoad->resize(btnLoad->width() - 30, btnLoad->height());
    btnLoad->SetJoin(TUpdaterButton::jRightNeighbour);
}

// Keeps the panel pointer; later calls do nothing once FTitleBar is set.
void TmainForm::ApplyTitleBarOnce()
{
    if (!FTitleBar)
        FTitleBar = ApplyTitleBar(this);
}

// Leaves one placeholder entry, selected; cbSelectProductCloseUp removes it once a real product is
// picked.
void TmainForm::SetUpProductBox()
{
    FState.Products.Clear();
    FState.Products.Add(Translate(QString::fromLatin1(ProductPlaceholder)), ptPlaceholder);
    FState.Products.Select(0);
    lblStatus->SetStatusText(Translate(QStringLiteral("Status: select product / script")));
    UpdateFolderButton();
    // Runs after UpdateFolderButton, whose call to UpdateCheckButton may have enabled btnCheck, so
    // the buttons end up disabled.
    btnCheck->setEnabled(false);
    btnLoad->setEnabled(false);
}

void TmainForm::ApplyLanguage()
{
    FState.LangId = QString::fromLatin1(ProductLanguage);
    btnLanguage->ShowLanguage(CurrentLanguage());
    btnCheck->setText(Translate(QStringLiteral("Check")));
    btnLoad->RefreshDownloadCaption();
    btnInfo->setText(Translate(QStringLiteral("Get scripts and plugins")));
    btnResource->setText(Translate(QStringLiteral("Websites")));
    btnContacts->setText(Translate(QStringLiteral("Contacts")));
    btnBotKeys->setText(Translate(QStringLiteral("Kestrovane Bot Licenses")));
    miShow->setText(Translate(QStringLiteral("Show")));
    miCheckForUpdates->setText(Translate(QStringLiteral("Check for updates")));
    miAutoCheck->setText(Translate(QStringLiteral("Automatic check for updates")));
    miClose->setText(Translate(QStringLiteral("Close")));
    // FBundleCheck is null until BuildWindowLayout, and the labels, folder button and date label
    // are made with it. Re-setting the date re-measures its wrapped height for the translated
    // caption.
    if (FBundleCheck) {
        FBundleCheck->setText(Translate(QStringLiteral("Full ZIP (all files)")));
        FFilesLabel->setText(Translate(QStringLiteral("Files")));
        FNewsLabel->setText(Translate(QStringLiteral("News")));
        FOpenFolder->setToolTip(Translate(QStringLiteral("Specify download folder")));
        SetProductUpdateDate(FProductUpdateDate);
    }
    // Tray items made at run time keep their English text in "englishHint".
    for (QAction* item : PopupMenu1->actions()) {
        if (const QString hint = item->property("englishHint").toString(); !hint.isEmpty())
            item->setText(Translate(hint));
    }
    // The placeholder is retranslated only while it is still the first entry.
    if (FState.Products.Count() > 0 && FState.Products.Tag(0) == ptPlaceholder) {
        FState.Products.SetText(0, Translate(QString::fromLatin1(ProductPlaceholder)));
        cbSelectProduct->update();
    }
    // The status line returns to its initial prompt on every language change.
    lblStatus->SetStatusText(Translate(QStringLiteral("Status: select product / script")));
    UpdateCheckButton();
}

// The new language is applied first; it is saved only when FConfig exists.
void TmainForm::ChooseLanguage(int language)
{
    SetCurrentLanguage(language);
    ApplyLanguage();
    if (FConfig)
        FConfig->Write(SettingKeys::Language, CurrentLanguage());
}

// Shows the date above the file list and fits the list below it, keeping the list's bottom at 484
// + T, where T is the title bar height. A blank or whitespace-only date hides the label and the
// list starts at 162 + T, 322 px tall. With a shown label at y 163 + T measured 15 px high, the
// list starts at 183 + T and is 301 px tall.
void TmainForm::SetProductUpdateDate(const QString& date)
{
    FProductUpdateDate = date;
    FUpdateDate->setVisible(!date.trimmed().isEmpty());
    FUpdateDate->clear();
    const int titleBar = TitleBarHeight();
    int listTop = 162 + titleBar;
    const int listBottom = 484 + titleBar;
    // isVisibleTo(this) follows the setVisible call above even while the window itself is hidden.
    if (FUpdateDate->isVisibleTo(this)) {
        const QString caption = Translate(QStringLiteral("Last updated: ")) + date;
        FUpdateDate->setText(caption);
        FUpdateDate->setToolTip(caption);
        // The 10000-px height lets the wrapped text take as many lines as it needs for the
        // measurement.
        const QRect measured = FUpdateDate->fontMetrics().boundingRect(QRect(0, 0, FUpdateDate->width(), 10000),
                                                                          Qt::TextWordWrap, caption);
        FUpdateDate->resize(FUpdateDate->width(), measured.height());
        listTop = FUpdateDate->y() + FUpdateDate->height() + 5;
    }
    memFiles->setGeometry(memFiles->x(), listTop, memFiles->width(), listBottom - listTop);
    UpdateBundleSummary();
}

// Shows the bundle size and file count beside the full-ZIP box only when the box is visible and
// ticked, both totals are positive and the list has rows. In every case the list is re-stretched
// to its bottom edge at 484 + T.
void TmainForm::UpdateBundleSummary()
{
    if (!FBundleSummary)
        return;
    const bool visible = FBundleCheck->isVisibleTo(this) && FBundleCheck->isChecked() && FState.BundleBytes > 0 &&
                         FState.BundleFileCount > 0 && memFiles->count() > 0;
    FBundleSummary->setVisible(visible);
    if (visible) {
        // The box shrinks to its text plus 24 px for the indicator. With 150 px of text the box is
        // 174 wide, and the summary runs from x 254 to the list's right edge at 302, 48 px wide.
        const int boxWidth = FBundleCheck->fontMetrics().horizontalAdvance(FBundleCheck->text()) + 24;
        FBundleCheck->resize(boxWidth, FBundleCheck->height());
        const int left = FBundleCheck->x() + boxWidth + 5;
        FBundleSummary->setGeometry(left, FBundleCheck->y() + 2, memFiles->geometry().right() + 1 - left, FBundleCheck->height());
        FBundleSummary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const QString size = FormatFileSize(FState.BundleBytes);
        FBundleSummary->setText(size + QStringLiteral(" \u00B7 ") + QString::number(FState.BundleFileCount));
        FBundleSummary->setToolTip(QStringLiteral("ZIP: ") + size + QStringLiteral(" \u00B7 ") + Translate(QStringLiteral("Files")) +
                                   QStringLiteral(": ") + QString::number(FState.BundleFileCount));
    }
    memFiles->resize(memFiles->width(), 484 + TitleBarHeight() - memFiles->y());
}

// Saves the user's tick as a per-product preference under the product's folder key. It does
// nothing while UpdateProductHeader is loading the preference, while the box is hidden, or when no
// product is selected.
void TmainForm::BundleCheckClick()
{
    if (FLoadingBundlePreference || !FBundleCheck->isVisible() || ProductFolderKey().isEmpty())
        return;
    FConfig->WriteBool(SettingKeys::FullZipProductsSection, ProductFolderKey(), FBundleCheck->isChecked());
    UpdateBundleSummary();
    // BundleTicked now answers differently, so the rows are repainted.
    memFiles->viewport()->update();
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

bool TmainForm::ProductSelected() const
{
    return FState.Products.ProductSelected();
}

bool TmainForm::ProductListEmpty() const
{
    return FState.Products.ProductListEmpty();
}

// Empty when nothing is selected, which BundleCheckClick treats as nothing to save.
QString TmainForm::ProductFolderKey() const
{
    return ProductSelected() ? ProductFolderKeyOf(FState.Products.SelectedText()) : QString();
}

// Refreshes the header and full-ZIP box for the selected product. ZIP states are forgotten even
// when the function returns early, before the layout exists or with no product selected.
void TmainForm::UpdateProductHeader()
{
    UpdateFolderButton();
    FState.Files.ForgetZipStates();
    if (!FHeaderTitle || !ProductSelected())
        return;
    const QString itemText = FState.Products.SelectedText();
    FBundleCheck->setVisible(IsBundleProduct(itemText));
    // The flag brackets the programmatic tick, so BundleCheckClick cannot write the value that is
    // only being loaded back to the settings.
    FLoadingBundlePreference = true;
    FBundleCheck->setChecked(FConfig ? FConfig->ReadBool(SettingKeys::FullZipProductsSection, ProductFolderKey(),
                                                         SettingKeys::FullZipDefault)
                                     : true);
    FLoadingBundlePreference = false;
    memFiles->viewport()->update();

    const QString display = ProductDisplayText(itemText);
    const TProductHeader header = SplitProductHeader(display);
    // Re-applied with the title bar offset, because this path sets the logo's place absolutely.
    FHeaderLogo->setGeometry(18, 18 + TitleBarHeight(), 43, 43);
    FHeaderTitle->setText(header.Title);
    FHeaderSubtitle->setText(header.Subtitle);
    FHeaderLogo->setPixmap(QPixmap::fromImage(HeaderLogo(display)));
    UpdateBundleSummary();
}

void TmainForm::SetControlsEnabled(bool enabled)
{
    // Disabling also hides the folder popup so it cannot stay open over disabled controls.
    if (!enabled && FFolderPopup)
        FFolderPopup->HidePopup();
    // Controls made in BuildWindowLayout may still be null, hence the check.
    for (QWidget* control : std::initializer_list<QWidget*>{FBundleCheck, memFiles, btnCheck, btnLoad, cbSelectProduct, btnLanguage}) {
        if (control)
            control->setEnabled(enabled);
    }
    miCheckForUpdates->setEnabled(enabled);
    // The folder button depends on cbSelectProduct being enabled, so it is recomputed after the
    // loop.
    UpdateFolderButton();
}

bool TmainForm::WorkflowBusy() const
{
    return FDownloading || FetchingManifest() || FSelfUpdateActive;
}

// With no products, or when a refresh is pending, btnCheck becomes Refresh. It is enabled only
// after startup loading, with the selector enabled, nothing busy and no shutdown under way. In
// Check mode only the caption changes; callers decide whether it is enabled.
void TmainForm::UpdateCheckButton()
{
    if (ProductListEmpty() || FProductRefreshNeeded) {
        btnCheck->setText(Translate(QStringLiteral("Refresh")));
        btnCheck->setEnabled(FStartupLoaded && cbSelectProduct->isEnabled() && !WorkflowBusy() && !FShuttingDown);
    } else {
        btnCheck->setText(Translate(QStringLiteral("Check")));
    }
}

// Also refreshes btnCheck, so each change in selection or busy state updates both buttons.
void TmainForm::UpdateFolderButton()
{
    UpdateCheckButton();
    if (FOpenFolder)
        FOpenFolder->setEnabled(ProductSelected() && cbSelectProduct->isEnabled() && !WorkflowBusy());
}

void TmainForm::lblStatusChange(const QString& text)
{
    // Compared against the current translation, so it matches only statuses set in the active
    // language. Either final check result ends the pending refresh.
    if (text == Translate(QStringLiteral("Status: update is available")) ||
        text == Translate(QStringLiteral("Status: update is not required"))) {
        FProductRefreshNeeded = false;
        UpdateCheckButton();
    }
}

// Runs when the product drop-down closes. An unchanged selection only drops focus; a new one
// resets progress (unless a download runs), reloads the header, clears queued jobs, removes the
// placeholder and hands the pick to OnProductPicked.
void TmainForm::cbSelectProductCloseUp()
{
    if (FState.Products.SelectedText() == cbSelectProduct->TextBeforeDropDown()) {
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
        return;
    }
    if (!FDownloading) {
        btnLoad->SetDownloadState(dvsIdle);
        ProgressBarTotal->setValue(0);
        ProgressBar1->setValue(0);
        lblTotal->clear();
    }
    UpdateFolderButton();
    if (!ProductSelected())
        return;
    UpdateProductHeader();
    // Text and tag are read before any placeholder removal can shift the selected index.
    const QString itemText = FState.Products.SelectedText();
    const TProductTag tag = FState.Products.SelectedTag();
    FDownloadBatch->ClearJobs();
    // Walking backwards keeps the indexes still to be visited valid as entries are removed.
    for (int i = FState.Products.Count() - 1; i >= 0; --i) {
        if (FState.Products.Tag(i) == ptPlaceholder)
            FState.Products.Remove(i);
    }
    btnCheck->setEnabled(true);
    btnInfo->setEnabled(true);
    UpdateFolderButton();
    if (OnProductPicked)
        OnProductPicked(itemText, tag);
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

// Handles a user tick in the file list: btnLoad is enabled when any file is ticked, and the
// clicked file is kept in or removed from the per-language, per-product ignore list. It is ignored
// during a download, while the list is disabled, for negative rows, with no product selected or
// with no FConfig.
void TmainForm::memFilesClickCheck(int row)
{
    if (FDownloading || !memFiles->isEnabled() || row < 0 || !ProductSelected() || !FConfig)
        return;
    const QString product = FState.Products.SelectedText();
    const QString name = FState.Files.Name(row);
    const bool anyTicked = FState.Files.AnyTicked();
    btnLoad->setEnabled(anyTicked);
    try {
        // A ticked file is taken off the ignore list and an unticked one is added, so only
        // unticked files are stored.
        if (FState.Files.Ticked(row))
            FConfig->DeleteFileIgnore(FState.LangId, product, name);
        else
            FConfig->AddFileIgnore(FState.LangId, product, name);
        TTrackedProducts(FState, *FView).RecordProductState(anyTicked);
    } catch (...) {
        ShowErrorBox(*this, FailureMessage());  // the settings could not be saved
    }
}

void TmainForm::miShowClick()
{
    ToggleWindowFromTray(*this);
}

void TmainForm::miCloseClick()
{
    ::miCloseClick(*this);
}

// Icon click, double click and balloon click all restore the window the same way.
void TmainForm::TrayIcon1Click()
{
    RestoreFromTray(*this);
}

void TmainForm::TrayIcon1DblClick()
{
    RestoreFromTray(*this);
}

void TmainForm::TrayIcon1BalloonClick()
{
    RestoreFromTray(*this);
}

// True for points in the header band below the title bar (from T to T + HeaderBandHeight), except
// over a visible language button. It is false while the window is disabled, the header is absent
// or hidden, the splash shows, or a self-update runs.
bool TmainForm::IsHeaderDragPoint(const QPoint& point) const
{
    if (!isEnabled() || !FHeaderTitle || !FHeaderTitle->isVisible() || FStartupSplash || FSelfUpdateActive)
        return false;
    const int top = TitleBarHeight();
    if (point.y() < top || point.y() >= top + HeaderBandHeight)
        return false;
    return !(btnLanguage->isVisible() && btnLanguage->geometry().contains(point));
}

void TmainForm::mousePressEvent(QMouseEvent* event)
{
    // A header press hands the drag to the platform; other presses keep normal handling.
    if (event->button() == Qt::LeftButton && IsHeaderDragPoint(event->position().toPoint()) && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TmainForm::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is on from the constructor, so the cursor follows the header band without a
    // button held.
    setCursor(IsHeaderDragPoint(event->position().toPoint()) ? Qt::SizeAllCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void TmainForm::closeEvent(QCloseEvent* event)
{
    // CloseQuery can veto; OnClosed runs only after the close was accepted.
    if (!CloseQuery(*this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    if (OnClosed)
        OnClosed();
}

void TmainForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A restore is recognised only when the old state included minimised and the window is no
    // longer minimised.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RefreshFocusCues(*this);
    else if (event->type() == QEvent::WindowStateChange &&
             (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) != 0 && !isMinimized())
        WindowRestored(*this);
}
