#pragma once

class THeadlessSession;

// "ignore PRODUCT [FILE...]": the product's ignore list, the files its checks list but never tick,
// shared with the window (whose unticked rows are this list). Adds the files named, or with
// --remove takes them off; shows the list.
int RunIgnoreCommand(THeadlessSession& session);
