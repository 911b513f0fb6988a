#pragma once

class THeadlessSession;

// "servers": the server choice and, per server group, the server its requests go to first and why;
// with --probe the three servers are probed now, as the automatic selection does once a day.
int RunServersCommand(THeadlessSession& session);
