#pragma once

class THeadlessSession;

// "list": the products of the catalogue, whether each is installed and whether an update is
// available, found as the window's start-up finds them.
int RunListCommand(THeadlessSession& session);
