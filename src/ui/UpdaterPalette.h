#pragma once

#include <QColor>

// The window's two background colours and the fixed colours its controls share.
namespace UpdaterPalette {
inline const QColor WindowBackground{36, 36, 36};
inline const QColor ListBackground{26, 26, 26};
inline const QColor WindowText{235, 237, 240};
inline const QColor ListText{229, 232, 237};
inline const QColor StatusText{180, 187, 198};
inline const QColor StatusError{255, 85, 85};
inline const QColor HeaderTitle{240, 241, 243};
inline const QColor HeaderSubtitle{238, 204, 45};
inline const QColor UpdateDate{218, 177, 91};
inline const QColor SectionLabel{163, 169, 181};
inline const QColor TopRule{231, 116, 24};
inline const QColor BottomRule{56, 59, 66};
inline const QColor StyleWindow{33, 33, 33};
inline const QColor ButtonFace{38, 38, 38};
}  // namespace UpdaterPalette
