#pragma once

class THeadlessSession;

// "check PRODUCT": the window's check of the product; its outdated files, the ignored ones marked.
int RunCheckCommand(THeadlessSession& session);
