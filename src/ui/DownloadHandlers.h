#pragma once

class TmainForm;

// The Download button: while a download runs it asks it to stop; otherwise it downloads the ticked
// files of the selected product and checks the product again unless the user stopped. A failure
// ends in an error box; the window keeps working.
void btnLoadClick(TmainForm& form);
