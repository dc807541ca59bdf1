/*
 * Tests the JSON component classes: their default output, reading members by exact name, and
 * converting values of other JSON types. It also contrasts LoadFromString with LoadFromStream and
 * covers round trips through strings and files and nested components. Saved writes a component
 * into a QBuffer so the output can be compared as text, and DefaultViewState is the exact compact
 * text a default view state writes, in member order.
 */
#include "core/Exception.h"
#include "core/json/ScanInfoJson.h"
#include "core/json/ViewStateJson.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace
{

// SaveToStream gets an open QBuffer, and its bytes are read back as UTF-8.
QString Saved(const TJsonComponent& Component)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Component.SaveToStream(buffer);
    return QString::fromUtf8(buffer.data());
}

// Unset nested components are written as null, and showMenuButton and showFullScreenCloseButton
// default to true.
const QString DefaultViewState = QStringLiteral(
    R"({"takePhotoButton":false,"photoInfoJson":null,"signInfoJson":null,"scanBarcodeButton":false,)"
    R"("scanBarcodeInfoJson":null,"userName":"","userLogin":"","userEmail":"","cloudId":"","headerCaption":"",)"
    R"("showTitlebar":false,"showConsoleButton":false,"refreshOnSwipe":false,"locationInfoJson":null,)"
    R"("showMenuButton":true,"showFullScreenCloseButton":true})");

} // namespace

TEST(JsonComponent, EmptyObjectGivesTheDefaults)
{
    EXPECT_EQ(Saved(TViewStateJson()), DefaultViewState);
    // Parsing an empty object must give the same text as a component built with its defaults.
    EXPECT_EQ(Saved(*TJsonComponent::CreateFromJSON<TViewStateJson>(QStringLiteral("{}"))), DefaultViewState);
}

TEST(JsonComponent, ReadsMembersOfExactNamesAndIgnoresNestedObjects)
{
    // The nested objects in this text leave the component pointers null, and the unknown name is
    // skipped without an error.
    const auto state = TJsonComponent::CreateFromJSON<TViewStateJson>(QStringLiteral(R"({
        "showMenuButton": false,
        "ShowFullScreenCloseButton": false,
        "userName": "Łucja",
        "takePhotoButton": true,
        "scanBarcodeInfoJson": {"id": "1", "title": "Kod"},
        "photoInfoJson": {"id": "2"},
        "unknown": "x"})"));
    EXPECT_FALSE(state->showMenuButton);
    EXPECT_TRUE(state->showFullScreenCloseButton); // capitalised name is another member
    EXPECT_EQ(state->userName, QStringLiteral("Łucja"));
    EXPECT_TRUE(state->takePhotoButton);
    EXPECT_EQ(state->scanBarcodeInfoJson, nullptr);
    EXPECT_EQ(state->photoInfoJson, nullptr);
}

TEST(JsonComponent, MembersOfAnotherKind)
{
    struct Case {
        const char* json;
        QString userName;
        bool showMenuButton;
    };
    // A string member takes numbers and booleans as their text, but null, objects and arrays leave
    // it unchanged. A bool member takes only true or false, never a string, a number or null.
    const Case cases[] = {
        { R"({"userName": 5000})", "5000", false },
        { R"({"userName": 0.5})", "0.5", false },
        { R"({"userName": true, "showMenuButton": true})", "true", true },
        { R"({"userName": null, "showMenuButton": null})", "kept", false },
        { R"({"userName": {"a": 1}, "showMenuButton": "true"})", "kept", false },
        { R"({"userName": ["a"], "showMenuButton": 1})", "kept", false },
    };
    for (const Case& c : cases) {
        TViewStateJson state;
        state.userName = QStringLiteral("kept");
        state.showMenuButton = false;
        // Applied over the current values, as a stream is.
        QBuffer buffer;
        buffer.setData(c.json);
        buffer.open(QIODevice::ReadOnly);
        state.LoadFromStream(buffer);
        EXPECT_EQ(state.userName, c.userName) << c.json;
        EXPECT_EQ(state.showMenuButton, c.showMenuButton) << c.json;
    }
}

TEST(JsonComponent, LoadFromStringStartsFromTheDefaultsAndKeepsStateOnBadText)
{
    TViewStateJson state;
    // LoadFromString resets to the defaults first, so the second call brings showMenuButton back
    // to true and clears cloudId.
    state.LoadFromString(QStringLiteral(R"({"showMenuButton": false, "cloudId": "c1"})"));
    state.LoadFromString(QStringLiteral(R"({"userLogin": "jan"})"));
    EXPECT_TRUE(state.showMenuButton);
    EXPECT_EQ(state.cloudId, QString());
    EXPECT_EQ(state.userLogin, QStringLiteral("jan"));

    // Empty text, a non-object, truncated text and null all throw, and the values from the last
    // good load survive.
    for (const char* bad : { "", "[]", "\"text\"", "{\"userLogin\": ", "null" }) {
        EXPECT_THROW(state.LoadFromString(QString::fromLatin1(bad)), Exception) << bad;
        EXPECT_THROW(TJsonComponent::CreateFromJSON<TScanInfoJson>(QString::fromLatin1(bad)), Exception)
            << bad;
        EXPECT_EQ(state.userLogin, QStringLiteral("jan")) << bad;
    }
}

TEST(JsonComponent, EveryComponentRoundTripsItsMembers)
{
    struct Case {
        std::function<std::unique_ptr<TJsonComponent>()> make;
        QString json;
    };
    // Each member gets a distinct value, so a dropped or swapped member changes the output text.
    const Case cases[] = {
        { [] { return std::make_unique<TPhotoInfoJson>(); },
            R"({"id":"a","resolution":"b","compressionRatio":"c","allowMultiple":"d"})" },
        { [] { return std::make_unique<TSignInfoJson>(); }, R"({"id":"a","description":"b"})" },
        { [] { return std::make_unique<TCodeInfoJson>(); },
            R"({"id":"a","format":"b","title":"c","message":"d"})" },
        { [] { return std::make_unique<TLocationInfoJson>(); },
            R"({"updateInterval":"a","minimalDistance":"b","accurateLocation":"c"})" },
        { [] { return std::make_unique<TScanInfoJson>(); }, R"({"id":"a","outputFormat":"pdf"})" },
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("component.json"));
    for (const Case& c : cases) {
        auto component = c.make();
        component->LoadFromString(c.json);
        EXPECT_EQ(Saved(*component), c.json);
        component->SaveToFile(file);
        auto copy = c.make();
        // A fresh component must differ from the sample, which shows that loading the file really
        // changes it.
        EXPECT_NE(Saved(*copy), c.json);
        copy->LoadFromFile(file);
        EXPECT_EQ(Saved(*copy), c.json);
    }
}

TEST(JsonComponent, WritesANestedComponentItHolds)
{
    TViewStateJson state;
    state.signInfoJson = TJsonComponent::CreateFromJSON<TSignInfoJson>(QStringLiteral(R"({"id":"s"})"));
    // A held component is written as a nested object with all its members, the empty description
    // included.
    EXPECT_TRUE(Saved(state).contains(QStringLiteral(R"("signInfoJson":{"id":"s","description":""})")));
    state.LoadFromString(QStringLiteral("{}"));
    // Loading an empty object resets the nested pointer to null.
    EXPECT_EQ(state.signInfoJson, nullptr);
}
