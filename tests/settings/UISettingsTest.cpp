#include "settings/UISettings.h"
#include "core/Exception.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace
{

QByteArray ReadFile(const QString& Name)
{
    QFile file(Name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& Name, const QByteArray& Data)
{
    QFile file(Name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Data);
}

} // namespace

TEST(UISettings, ReadsEachKindWithItsConversions)
{
    TUISettings settings;
    settings.LoadFromJSON(QStringLiteral(R"({"v": {
        "text": "abc", "digits": "42", "negative": "-7", "big": "99999999999",
        "int": 12, "zero": 0, "hugeInt": 5000000000, "float": 1.5,
        "yes": true, "no": false,
        "TRUE": "TRUE", "False": "False", "one": "1", "nought": "0",
        "obj": {"a": 1}, "arr": [1], "null": null}})"));

    // An empty entry means the kind does not convert: the default comes back.
    struct Case {
        const char* name;
        std::optional<QString> text;
        std::optional<int> integer;
        std::optional<bool> boolean;
    };
    const Case cases[] = {
        { "text", "abc", {}, {} },
        { "digits", "42", 42, true },
        { "negative", "-7", -7, true },
        { "big", "99999999999", {}, {} }, // does not fit an int
        { "int", "12", 12, true },
        { "zero", "0", 0, false },
        { "hugeInt", "5000000000", {}, true },
        { "float", "1.5", {}, true },
        { "yes", "True", {}, true },
        { "no", "False", {}, false },
        { "TRUE", "TRUE", {}, true },
        { "False", "False", {}, false },
        { "one", "1", 1, true },
        { "nought", "0", 0, false },
        { "obj", {}, {}, {} },
        { "arr", {}, {}, {} },
        { "null", {}, {}, {} },
        { "missing", {}, {}, {} },
    };
    for (const Case& c : cases) {
        const QString path = QStringLiteral("/v/") + QLatin1String(c.name);
        for (const QString& def : { QStringLiteral("D"), QString() })
            EXPECT_EQ(settings.GetValue(path, def), c.text.value_or(def)) << c.name;
        for (int def : { -1, 1 })
            EXPECT_EQ(settings.GetValue(path, def), c.integer.value_or(def)) << c.name;
        for (bool def : { false, true })
            EXPECT_EQ(settings.GetValue(path, def), c.boolean.value_or(def)) << c.name;
    }
}

TEST(UISettings, StringLiteralDefaultIsText)
{
    TUISettings settings;
    settings.SetValue(QStringLiteral("/fiscal/port"), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(settings.GetValue(QStringLiteral("/fiscal/port"), "COM1"), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(settings.GetValue(QStringLiteral("/fiscal/missing"), "COM1"), QStringLiteral("COM1"));
    settings.SetValue(QStringLiteral("/x"), "text");
    EXPECT_EQ(settings.AsJSON(), QStringLiteral(R"({"fiscal":{"port":"/dev/ttyS0"},"x":"text"})"));
}

TEST(UISettings, PathsIgnoreOuterSlashesAndMatchCase)
{
    TUISettings settings;
    settings.SetValue(QStringLiteral("ui/location/"), QStringLiteral("a"));
    for (const char* path : { "/ui/location", "ui/location", "/ui/location/", "//ui//location" })
        EXPECT_EQ(settings.GetValue(QString::fromLatin1(path), QString()), QStringLiteral("a")) << path;
    EXPECT_EQ(
        settings.GetValue(QStringLiteral("/UI/location"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(settings.GetValue(QStringLiteral("/ui"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(settings.GetValue(QStringLiteral("/"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(settings.GetValue(QStringLiteral("/ui/location/deeper"), QStringLiteral("none")),
        QStringLiteral("none"));
    EXPECT_THROW(settings.SetValue(QStringLiteral("/"), 1), Exception);
}

TEST(UISettings, WritesCreateAndReplaceObjects)
{
    TUISettings settings;
    EXPECT_FALSE(settings.Modified());
    settings.SetValue(QStringLiteral("/ui/autorun"), true);
    EXPECT_TRUE(settings.Modified());
    settings.SetValue(QStringLiteral("/form/left"), 10);
    EXPECT_EQ(settings.AsJSON(), QStringLiteral(R"({"ui":{"autorun":true},"form":{"left":10}})"));

    // Another kind replaces the value in place; members keep their order.
    settings.SetValue(QStringLiteral("/ui"), QStringLiteral("text"));
    settings.SetValue(QStringLiteral("/form/left"), QStringLiteral("11"));
    EXPECT_EQ(settings.AsJSON(), QStringLiteral(R"({"ui":"text","form":{"left":"11"}})"));

    // A value on the way to a deeper path becomes an object.
    settings.SetValue(QStringLiteral("/ui/autorun"), false);
    EXPECT_EQ(settings.AsJSON(), QStringLiteral(R"({"ui":{"autorun":false},"form":{"left":"11"}})"));
}

TEST(UISettings, LoadFromJSONReplacesTreeOnlyWithAnObject)
{
    TUISettings settings;
    settings.SetValue(QStringLiteral("/a"), 1);
    for (const char* bad : { "[]", "\"text\"", "{\"a\":", "" })
        EXPECT_THROW(settings.LoadFromJSON(QString::fromLatin1(bad)), Exception) << bad;
    EXPECT_EQ(settings.AsJSON(), QStringLiteral(R"({"a":1})"));

    settings.LoadFromJSON(QStringLiteral(R"({"z":"\\ ż","b":{"c":true}})"));
    EXPECT_EQ(settings.GetValue(QStringLiteral("/z"), QString()), QStringLiteral("\\ ż"));
    EXPECT_TRUE(settings.GetValue(QStringLiteral("/b/c"), false));
    EXPECT_EQ(settings.GetValue(QStringLiteral("/a"), 0), 0);
}

TEST(UISettings, FileRoundTripKeepsOrderAndIsIndentedWithoutBom)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("settings.json"));
    // Comments and a byte-order mark are accepted when reading.
    WriteFile(name, "\xEF\xBB\xBF// written by hand\n{\"zeta\": 1, /* note */ \"alpha\": {\"b\": \"ł\"}}");
    {
        TUISettings settings(name);
        EXPECT_FALSE(settings.Modified());
        EXPECT_EQ(settings.GetValue(QStringLiteral("/alpha/b"), QString()), QStringLiteral("ł"));
        settings.SetValue(QStringLiteral("/mid"), true);
    } // destruction flushes
    EXPECT_EQ(ReadFile(name),
        QByteArray("{\n"
                   "  \"zeta\": 1,\n"
                   "  \"alpha\": {\n"
                   "    \"b\": \"ł\"\n"
                   "  },\n"
                   "  \"mid\": true\n"
                   "}\n"));
}

TEST(UISettings, FlushWritesOnlyPendingChanges)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("settings.json"));
    TUISettings settings(name);
    settings.Flush();
    EXPECT_FALSE(QFile::exists(name)); // nothing changed yet: no file

    settings.SetValue(QStringLiteral("/form/top"), 5);
    settings.Flush();
    EXPECT_FALSE(settings.Modified());
    EXPECT_EQ(TUISettings(name).GetValue(QStringLiteral("/form/top"), 0), 5);

    WriteFile(name, "{\"edited\": 1}");
    settings.Flush(); // not modified since: the file is left alone
    EXPECT_EQ(ReadFile(name), QByteArray("{\"edited\": 1}"));
}

TEST(UISettings, UnreadableFilesRaise)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("settings.json"));
    for (const char* text : { "[]", "{\"a\": 1", "", "nonsense" }) {
        WriteFile(name, text);
        EXPECT_THROW(TUISettings { name }, Exception) << text;
    }
    WriteFile(name, "[1]");
    try {
        TUISettings settings(name);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("\"%1\" is not a valid JSON configuration file.").arg(name));
    }
}

TEST(UISettings, FailedWriteRaisesKeepsChangesAndDestructionSwallowsIt)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("missing-folder/settings.json"));
    auto settings = std::make_unique<TUISettings>(name);
    settings->SetValue(QStringLiteral("/a"), 1);
    EXPECT_THROW(settings->Flush(), Exception);
    EXPECT_TRUE(settings->Modified());
    EXPECT_NO_THROW(settings.reset());
}

TEST(UISettings, KeepsWithinItsLimits)
{
    const auto nested = [](int Levels) {
        return QString(Levels - 1, QLatin1Char('[')).prepend(QStringLiteral("{\"a\":"))
            + QString(Levels - 1, QLatin1Char(']')) + QLatin1Char('}');
    };
    const auto path = [](int Names) {
        QString text;
        for (int i = 0; i < Names; ++i)
            text += QStringLiteral("/n");
        return text;
    };
    const int depth = TUISettings::Limits.MaxDepth;

    TUISettings settings;
    settings.LoadFromJSON(nested(depth));
    const QString tooMany = QLatin1Char('[') + QStringLiteral("0,").repeated(TUISettings::Limits.MaxValues)
        + QStringLiteral("0]");
    for (const QString& text : { nested(depth + 1), nested(100000), tooMany }) {
        EXPECT_THROW(settings.LoadFromJSON(text), Exception) << text.size();
        EXPECT_EQ(settings.AsJSON(), nested(depth));
    }

    settings.SetValue(path(depth), 1);
    EXPECT_EQ(settings.GetValue(path(depth), 0), 1);
    EXPECT_THROW(settings.SetValue(path(depth + 1), 1), Exception);
    EXPECT_THROW(settings.SetValue(path(100000), 1), Exception);
}

TEST(UISettings, FlushKeepsTheFileWhenTheTreeOutgrewTheLimits)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("settings.json"));
    TUISettings settings(name);
    settings.SetValue(QStringLiteral("/a"), 1);
    settings.Flush();
    const QByteArray written = ReadFile(name);

    settings.SetValue(QStringLiteral("/big"), QString(int(TUISettings::Limits.MaxBytes), QLatin1Char('x')));
    EXPECT_THROW(settings.Flush(), Exception);
    EXPECT_TRUE(settings.Modified());
    EXPECT_EQ(ReadFile(name), written);
}

TEST(UISettings, NeverReadsFromAFileThatIsNotRegular)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = dir.filePath(QStringLiteral("device.json"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), device));
    const QString big = dir.filePath(QStringLiteral("big.json"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A valid object one byte over the limit.
        const QByteArray filler(int(TUISettings::Limits.MaxBytes) - 7, 'x');
        ASSERT_EQ(file.write("{\"a\":\"" + filler + "\"}"), TUISettings::Limits.MaxBytes + 1);
    }
    // Opening the pipe or reading the device would never come back.
    for (const QString& name : { fifo, device, big, dir.path() })
        EXPECT_THROW(TUISettings { name }, Exception) << name.toStdString();
}
