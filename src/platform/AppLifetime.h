#pragma once

// Set once the application has been asked to end; loops that wait while pumping events stop
// their work when they see it.
void SetApplicationTerminating(bool terminating);
bool ApplicationTerminating();
