#include "ui/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace ui {

QString songFamily()
{
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        const QStringList wanted = {
            QStringLiteral("宋体"),
            QStringLiteral("SimSun"),
            QStringLiteral("NSimSun"),
            QStringLiteral("AR PL UMing CN"),
            QStringLiteral("AR PL SungtiL GB"),
            QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("AR PL UMing TW"),
        };
        for (const QString &name : wanted) {
            for (const QString &have : installed) {
                if (have.compare(name, Qt::CaseInsensitive) == 0)
                    return have;
            }
        }
        return QFont().family();
    }();
    return family;
}

QFont songFont(int pixelSize)
{
    QFont font(songFamily());
    font.setPixelSize(pixelSize);
    // Han, Latin and digits need no OpenType shaping in this font: without it every cell,
    // node and label is drawn straight from the font's own glyph map (shaping was the larger
    // part of painting a grid's texts).
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace ui
