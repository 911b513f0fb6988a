#pragma once

class THeadlessSession;

// "update PRODUCT": the check, then the window's download (file by file, or the full ZIP), then
// the follow-up check, as the window's Download button runs them.
int RunUpdateCommand(THeadlessSession& session);
