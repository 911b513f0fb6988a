/*
 * Sends every box either to the current test hook or to a real QMessageBox. The hook lives in a
 * function-local static, and each scoped object swaps its hook in and restores the one before it,
 * so hooks nest like a stack.
 */
#include "MessageBoxes.h"

#include <QMessageBox>

#include <utility>

namespace {

TScopedMessageBoxHook::THook& CurrentHook()
{
    static TScopedMessageBoxHook::THook hook;
    return hook;
}

}  // namespace

TModalResult ShowMessageBox(const TMessageBoxRequest& request)
{
    if (const TScopedMessageBoxHook::THook& hook = CurrentHook())
        return hook(request);
    QMessageBox box(request.Kind == mkError ? QMessageBox::Critical : QMessageBox::NoIcon, request.Caption, request.Text,
                    QMessageBox::Ok, request.Owner);
    box.exec();
    return mrOk;  // the only button; closing the box means the same
}

// std::exchange installs the new hook and keeps the old one for the destructor.
TScopedMessageBoxHook::TScopedMessageBoxHook(THook hook) : FPrevious(std::exchange(CurrentHook(), std::move(hook))) {}

TScopedMessageBoxHook::~TScopedMessageBoxHook()
{
    CurrentHook() = std::move(FPrevious);
}
