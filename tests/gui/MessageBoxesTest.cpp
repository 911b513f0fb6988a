/*
 * Tests ShowMessageBox with and without hooks. Scoped hooks stack: the innermost one answers, and
 * when its scope ends the outer one answers again and sees the whole request. With no hook, a real
 * modal box appears, and a polling timer reads and answers it.
 */
#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxesTest, AHookAnswersInsteadOfTheScreenAndTheOuterHookReturns)
{
    QWidget owner;
    QList<TMessageBoxRequest> asked;
    // Records every request it answers, and answers Cancel.
    TScopedMessageBoxHook outer([&](const TMessageBoxRequest& request) {
        asked << request;
        return mrCancel;
    });
    {
        TScopedMessageBoxHook inner([&](const TMessageBoxRequest&) { return mrYes; });
        // While the inner hook lives, it answers instead of the outer one.
        EXPECT_EQ(ShowMessageBox({&owner, QStringLiteral("Caption"), QStringLiteral("inner"), mkNotice}), mrYes);
    }
    EXPECT_EQ(ShowMessageBox({&owner, QStringLiteral("QelbixNet Updater"), QStringLiteral("Disk full"), mkError}), mrCancel);
    // Only the second call reached the outer hook; the inner hook's call left no record.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].Owner, &owner);
    EXPECT_EQ(asked[0].Caption, QStringLiteral("QelbixNet Updater"));
    EXPECT_EQ(asked[0].Text, QStringLiteral("Disk full"));
    EXPECT_EQ(asked[0].Kind, mkError);
}

// Without a hook the real box comes up: an error box has the error icon, a notice none, and both
// one OK button; pressing it ends the box.
TEST(MessageBoxesTest, WithoutAHookTheBoxIsShownModallyWithOneOkButton)
{
    const struct {
        TMessageKind Kind;
        QMessageBox::Icon Icon;
    } cases[] = {{mkError, QMessageBox::Critical}, {mkNotice, QMessageBox::NoIcon}};
    for (const auto& c : cases) {
        QMessageBox* seen = nullptr;
        // Starts as Question, which neither case expects, so a box that was never read fails.
        QMessageBox::Icon icon = QMessageBox::Question;
        QString title, text;
        int buttons = 0;
        // ShowMessageBox blocks in the box's modal loop, so a timer polls every 10 milliseconds.
        // It does nothing until a message box is the active modal widget.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = box;
            icon = box->icon();
            title = box->windowTitle();
            text = box->text();
            buttons = static_cast<int>(box->buttons().size());
            // Clicking the only button closes the box, and ShowMessageBox returns mrOk.
            box->buttons().first()->click();
        });
        answer.start();
        EXPECT_EQ(ShowMessageBox({nullptr, QStringLiteral("QelbixNet Updater"), QStringLiteral("Could not start"), c.Kind}), mrOk);
        answer.stop();
        ASSERT_NE(seen, nullptr) << c.Kind;
        EXPECT_EQ(icon, c.Icon);
        EXPECT_EQ(title, QStringLiteral("QelbixNet Updater"));
        EXPECT_EQ(text, QStringLiteral("Could not start"));
        EXPECT_EQ(buttons, 1);
    }
}

}  // namespace
