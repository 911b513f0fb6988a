#pragma once

#include "servers/ProductIdentity.h"

#include <QString>

#include <memory>

class TmainForm;
class TWorkflowLock;

// The window's handlers that start a check or a reload of the product list. None lets an
// exception through: a failure ends in an error box and the window keeps working.

// The Check button: reloads the list while it holds no product, else checks the selected product.
void btnCheckClick(TmainForm& form);
// Reloads the product list with the window busy.
void RefreshProductList(TmainForm& form);
// The check that picking a product starts.
void CheckPickedProduct(TmainForm& form, const QString& itemText, TProductTag tag);
// Runs the check of a product; true when an update is available. Raises what the check raises.
bool CheckProduct(TmainForm& form, const QString& itemText, TProductTag tag);
// The one-workflow-at-a-time lock for a check or a download of the window, with the settings read
// again if the other front end changed them; empty, after an error box that says so, while another
// updater works on this installation.
std::unique_ptr<TWorkflowLock> TakeWorkflowLock(TmainForm& form);
// The error box with its OK button, as the handler of an unhandled error would show it.
void ShowErrorBox(TmainForm& form, const QString& text);
