#pragma once

#include <QImage>

// The flag of interface language 0..5 (English UK, Brazil, Spain, China, South Korea, Greece) as a
// 30 x 20 image; a null image for any other id.
QImage LanguageFlag(int language);
