/*
 * Loads the bundled fonts once, then builds fonts, icon labels and button sizes from them. The
 * text font is reached through the substitute family "our", so font() only names that family. It
 * does not load anything itself, and applyTheme calls installFonts before it. The icon font's real
 * family name is stored in iconFamily, which only installFonts fills, and that is why iconFont
 * calls installFonts first.
 */
#include "app/style.h"

#include "app/console.h"

#include <QFontDatabase>
#include <QLabel>
#include <QToolButton>

namespace vexo::style {

namespace {

const QString kTextFamily = QStringLiteral("our");
QString iconFamily;

}  // namespace

void installFonts() {
    // The flag is set before loading, so a call after a failed load does not retry it.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    QString textFamily;
    for (const QString& file : {QStringLiteral(":/fonts/DejaVuSans.ttf"),
                                QStringLiteral(":/fonts/DejaVuSans-Bold.ttf")}) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            console(QStringLiteral("font not loaded: ") + file);
        } else if (textFamily.isEmpty()) {
            // Only the first file that loads names the family; if the regular file fails, the bold
            // file's family is used.
            textFamily = QFontDatabase::applicationFontFamilies(id).value(0);
        }
    }
    // The screens name the family "our"; it is the bundled sans under that name.
    if (!textFamily.isEmpty()) {
        // Requests for "our" now resolve to the bundled family; if neither file loaded, no
        // substitution exists and Qt's usual matching chooses a font.
        QFont::insertSubstitution(kTextFamily, textFamily);
    }
    const int icons =
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    if (icons < 0) {
        console(QStringLiteral("font not loaded: MaterialIcons-Regular.ttf"));
    } else {
        // If the load fails, iconFamily stays empty.
        iconFamily = QFontDatabase::applicationFontFamilies(icons).value(0);
    }
}

QFont font(int pixelSize, QFont::Weight weight) {
    QFont f(kTextFamily);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont iconFont(int pixelSize) {
    installFonts();
    QFont f(iconFamily);
    f.setPixelSize(pixelSize);
    // Without this, Qt could draw a code point that the icon font lacks with a glyph taken from
    // another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QString glyph(char16_t icon) {
    // One QChar holds the icon, so only code points below 0x10000 can be drawn this way.
    return QString(QChar(icon));
}

void hugIcon(QToolButton* button, int iconSize) {
    constexpr int kTouchMargin = 8;
    // For example, iconSize 28 gives a 44 by 44 button.
    button->setFixedSize(iconSize + 2 * kTouchMargin, iconSize + 2 * kTouchMargin);
}

QLabel* iconLabel(char16_t icon, int pixelSize, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(glyph(icon), parent);
    label->setFont(iconFont(pixelSize));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace vexo::style
