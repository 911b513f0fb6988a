#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

// The window's colours, each named once: the two backgrounds of the shared palette and the fixed
// colours its controls share. Style sheets take them through Css.
namespace UpdaterPalette {
inline const QColor WindowBackground{36, 36, 36};
inline const QColor ListBackground{26, 26, 26};
inline const QColor WindowText{235, 237, 240};
inline const QColor ListText{229, 232, 237};
inline const QColor DisabledText{127, 133, 138};
inline const QColor StatusText{180, 187, 198};
inline const QColor StatusError{255, 85, 85};
inline const QColor HeaderTitle{240, 241, 243};
inline const QColor HeaderSubtitle{238, 204, 45};
inline const QColor UpdateDate{218, 177, 91};
inline const QColor SectionLabel{163, 169, 181};
inline const QColor TopRule{231, 116, 24};
inline const QColor ControlBorder{56, 59, 66};  // the rule above the status line, the product box's frame
inline const QColor StyleWindow{33, 33, 33};
inline const QColor ButtonFace{38, 38, 38};
inline const QColor HoverFace{65, 68, 70};     // scroll bar handles, the minimise button under the mouse
inline const QColor PressedFace{80, 83, 85};
inline const QColor CloseHover{196, 43, 28};
inline const QColor Accent{245, 187, 53};      // chevrons and line icons
inline const QColor Progress{70, 204, 115};    // progress bars and check marks
inline const QColor UpdateMark{92, 207, 117};  // "Update available" and installed files

// The main window's palette over a widget's own: its controls and the splash window draw from it.
inline QPalette WindowPalette(QPalette palette)
{
    palette.setColor(QPalette::Window, WindowBackground);
    palette.setColor(QPalette::WindowText, WindowText);
    palette.setColor(QPalette::Base, StyleWindow);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, ButtonFace);
    palette.setColor(QPalette::ButtonText, Qt::white);
    return palette;
}

// "rgb(r,g,b)", for style sheets.
inline QString Css(const QColor& colour)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}
}  // namespace UpdaterPalette
