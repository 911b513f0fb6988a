#pragma once

#include "selfupdate/SelfUpdateView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class TmainForm;
class TUpdaterButton;

// The panel that covers the window's client area while the updater offers a new version of
// itself and installs it: the logo, "Update available", the question, a status line, a bar from 0
// to 1000 and a detail line, with "Download" (choice 6) and "Cancel" (choice 2, also Escape).
// Laid out at 96 DPI for a client area of width W and height H.
class TSelfUpdatePanel final : public QWidget {
public:
    TSelfUpdatePanel(QWidget* window, const QRect& clientArea);

    QLabel* Logo;
    QLabel* Title;
    QLabel* Message;
    QLabel* Status;
    QProgressBar* Progress;
    QLabel* Detail;
    TUpdaterButton* DownloadButton;
    TUpdaterButton* CancelButton;
};

// The main window as the self-update's front end: covers itself with the panel, waits for the
// choice while handling events, shows the downloads and ends the process once the helper runs.
class TSelfUpdateWindowView final : public TSelfUpdateView {
public:
    explicit TSelfUpdateWindowView(TmainForm& form) : FForm(form) {}
    ~TSelfUpdateWindowView() override;

    bool SelfUpdateActive() const override;
    void ShowOffer() override;
    TSelfUpdateChoice WaitForChoice() override;
    void ShowDownloading() override;
    void ShowInstalling() override;
    void ShowFailure(const QString& message) override;
    void CloseOffer() override;
    void EndForHelper() override;
    void SetCaption(const QString& text) override;
    void SetDetail(const QString& text) override;
    void SetPosition(int position) override;
    void Repaint() override;
    void ProcessEvents() override;
    bool StopRequested() const override;

    TSelfUpdatePanel* Panel() const { return FPanel; }

private:
    // The handler of both panel buttons: 6 downloads, anything else cancels.
    void SelfUpdateButtonClick(int choice);

    TmainForm& FForm;
    QPointer<TSelfUpdatePanel> FPanel;
    QList<QPointer<QWidget>> FHiddenControls;
    bool FTimerWasActive = false;
};

// Looks for a newer updater and, with the user's consent, installs it (see TSelfUpdate); does not
// return when the helper took over.
void CheckForSelfUpdate(TmainForm& form);

// Tests of the real program answer the panel through this environment variable: "download" or
// "cancel" is clicked as soon as the panel is up.
inline constexpr char SelfUpdateTestChoiceVariable[] = "QELBIX_TEST_SELF_UPDATE_CHOICE";
