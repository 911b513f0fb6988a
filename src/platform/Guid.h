#pragma once

#include <QString>

// A new GUID in registry form: braces and upper-case hexadecimal groups.
QString NewGuidText();
