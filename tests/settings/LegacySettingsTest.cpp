#include "settings/LegacySettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

void WriteFile(const QString& Name, const QByteArray& Data)
{
    QFile file(Name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Data);
}

} // namespace

TEST(LegacySettings, MigratesEveryValueWithItsKind)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("settings.ini")),
        "\xEF\xBB\xBF[main]\r\n"
        "LASTURL=https://example.test/a?b=c\r\n"
        "fiscalProtocol=Posnet\r\n"
        "fiscalPort=COM3\r\n"
        "fiscalPrintBarcodes=True\r\n"
        "windowState=2\r\n"
        "left=-8\r\ntop=10\r\nwidth=1024\r\nheight=768\r\n"
        "restored_left=1\r\nrestored_top=2\r\nrestored_width=300\r\nrestored_height=200\r\n"
        "left=999\r\n");
    const QString json = dir.filePath(QStringLiteral("settings.json"));
    TUISettings settings(json);

    ASSERT_TRUE(MigrateLegacySettings(dir.path(), settings));
    EXPECT_EQ(settings.AsJSON(),
        QStringLiteral(R"({"ui":{"location":"https://example.test/a?b=c"},)"
                       R"("fiscal":{"protocol":"Posnet","port":"COM3","barcodes":true},)"
                       R"("form":{"windowState":2,"left":-8,"top":10,"width":1024,"height":768,)"
                       R"("restored_left":1,"restored_top":2,"restored_width":300,"restored_height":200}})"));

    // Once the values are written the legacy file is ignored; it stays in place.
    settings.Flush();
    TUISettings reloaded(json);
    EXPECT_FALSE(MigrateLegacySettings(dir.path(), reloaded));
    EXPECT_FALSE(reloaded.Modified());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("settings.ini"))));
}

TEST(LegacySettings, SkipsUnusableWindowValuesAndStoresMissingTextsEmpty)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("settings.ini")),
        "fiscalPrintBarcodes=true\n"
        "windowState=\n"
        "left=abc\n"
        "top=12.5\n"
        "width=800\n");
    TUISettings settings;
    settings.SetValue(QStringLiteral("/form/top"), 7);

    ASSERT_TRUE(MigrateLegacySettings(dir.path(), settings));
    EXPECT_EQ(settings.AsJSON(),
        QStringLiteral(R"({"form":{"top":7,"width":800},"ui":{"location":""},)"
                       R"("fiscal":{"protocol":"","port":"","barcodes":false}})"));
}

TEST(LegacySettings, RunsOnlyWithoutSettingsJsonAndWithAnIniFile)
{
    QTemporaryDir dir;
    TUISettings settings;
    EXPECT_FALSE(MigrateLegacySettings(dir.path(), settings)); // no INI

    WriteFile(dir.filePath(QStringLiteral("settings.ini")), "fiscalPort=COM3\n");
    WriteFile(dir.filePath(QStringLiteral("settings.json")), "{}");
    EXPECT_FALSE(MigrateLegacySettings(dir.path(), settings));
    EXPECT_FALSE(settings.Modified());
    EXPECT_EQ(settings.AsJSON(), QStringLiteral("{}"));
}
