// Theme icons and the Song face, as the off-screen platform finds them.
#include "ui/Fonts.h"
#include "ui/Icons.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

TEST(Icons, ThemeIconsComeFromTheInstalledTango)
{
    QIcon::setThemeSearchPaths({QStringLiteral(":/icons")}); // as the off-screen platform starts
    ui::setupIconTheme();
    ui::setupIconTheme(); // twice: no duplicate paths
    const QStringList paths = QIcon::themeSearchPaths();
    EXPECT_EQ(paths.count(QStringLiteral("/usr/share/icons")), 1);
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("Tango"));
    const QIcon open = ui::themeIcon(QStringLiteral("document-open"), QStyle::SP_DirOpenIcon);
    ASSERT_FALSE(open.isNull());
    EXPECT_EQ(open.name(), QStringLiteral("document-open")); // the theme's, not the fallback
    EXPECT_FALSE(open.pixmap(16, 16).isNull());
}

// The desktop's theme stays; what it lacks comes from Tango.
TEST(Icons, TheDesktopThemeStaysAndTangoIsTheFallback)
{
    QIcon::setThemeName(QStringLiteral("hicolor")); // a desktop theme without these icons
    ui::setupIconTheme();
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("hicolor"));
    EXPECT_EQ(QIcon::fallbackThemeName(), QStringLiteral("Tango"));
    const QIcon folder = ui::themeIcon(QStringLiteral("folder-open"), QStyle::SP_DialogOkButton);
    EXPECT_EQ(folder.name(), QStringLiteral("folder-open"));
    EXPECT_FALSE(folder.pixmap(16, 16).isNull());

    QIcon::setThemeName(QString()); // a desktop that names none
    ui::setupIconTheme();
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("Tango"));
}

TEST(Icons, UnknownNamesFallBackToTheStyle)
{
    ui::setupIconTheme();
    const QIcon icon = ui::themeIcon(QStringLiteral("no-such-icon-zy"), QStyle::SP_DialogOkButton);
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(16, 16).isNull());
}

TEST(Fonts, SongFaceAtTwelvePixels)
{
    const QFont font = ui::songFont();
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(ui::songFont(14).pixelSize(), 14);
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("SimSun")) || families.contains(QStringLiteral("宋体")))
        GTEST_SKIP() << "SimSun installed: nothing to fall back from";
    ASSERT_TRUE(families.contains(QStringLiteral("AR PL UMing CN")))
        << "fonts-arphic-uming is part of the set-up";
    EXPECT_EQ(font.family(), QStringLiteral("AR PL UMing CN"));
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("AR PL UMing CN")); // really resolved
}

} // namespace
