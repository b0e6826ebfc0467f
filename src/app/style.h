#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace vexo::style {

// Registers the bundled fonts: the text font under the family "our" that every screen asks
// for, and the icon font. Safe to call more than once.
void installFonts();

// Text in the family "our"; size in logical pixels.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
// The icon font at a size in logical pixels.
QFont iconFont(int pixelSize);
// A label showing one icon of the icon font.
QLabel* iconLabel(char16_t icon, int pixelSize, const QColor& color, QWidget* parent = nullptr);
// The text that draws icon in the icon font.
QString glyph(char16_t icon);
// Makes a button showing an icon glyph exactly the icon plus a touch margin. Left to itself, a
// tool button pads its text with a blank of the font on each side, and a blank of the icon font
// is as wide as an icon: the button would take over three icons' width.
void hugIcon(QToolButton* button, int iconSize);

inline const QColor primary = QColor::fromRgba(0xFF2196F3);         // blue
inline const QColor pageBackground = QColor::fromRgba(0xFFF5F5F5);  // light grey
inline const QColor iconGrey = QColor::fromRgba(0xFF9E9E9E);
inline const QColor divider = QColor::fromRgba(0xFFE0E0E0);
inline const QColor highlight = QColor::fromRgba(0xFFE3F2FD);  // the chosen device's tile
inline const QColor nearBlack = QColor::fromRgba(0xDD000000);

// Code points of the icon font's symbols.
namespace icons {
inline constexpr char16_t android = 0xe859;
inline constexpr char16_t computer = 0xe30a;
inline constexpr char16_t phoneIphone = 0xe325;
inline constexpr char16_t desktopWindows = 0xe30c;
inline constexpr char16_t laptop = 0xe31e;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t help = 0xe887;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t deleteIcon = 0xe872;
inline constexpr char16_t folder = 0xe2c7;
inline constexpr char16_t attachFile = 0xe226;
inline constexpr char16_t insertDriveFile = 0xe24d;
inline constexpr char16_t fileDownload = 0xe2c4;
inline constexpr char16_t share = 0xe80d;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t downloadForOffline = 0xf000;  // down arrow in a filled circle
inline constexpr char16_t iosShare = 0xe6b8;            // box with an upward arrow
inline constexpr char16_t addCircleOutline = 0xe148;    // plus in a circle
inline constexpr char16_t description = 0xe873;         // document
inline constexpr char16_t image = 0xe3f4;               // picture
}  // namespace icons

}  // namespace vexo::style
