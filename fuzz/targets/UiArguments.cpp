// Fuzz target: a forwarded `ui` call as the web channel hands it to the
// window: the JSON of its arguments (the function's name and the list of
// [kind, value] entries the page's script made), converted to a command
// with typed arguments and read as the commands read them.

#include "FuzzSetup.h"
#include "bridge/CommandTable.h"
#include "bridge/UiBridge.h"
#include "bridge/UiScript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const QJsonDocument Call = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    if (!Call.isArray())
        return 0;
    // The channel turns each JSON argument into the slot's parameter type.
    const QString Name = Call.array().at(0).toVariant().toString();
    const QVariantList Entries = Call.array().at(1).toVariant().toList();
    IsForwardedUiFunction(Name);
    TAsyncMessageData Message;
    Message.Command = FindCommand(Name);
    Message.Args = TUiBridge::ConvertArgs(Entries);
    for (int Index = -1; Index <= Message.Args.size(); ++Index) {
        Message.ArgText(Index);
        Message.ArgInt(Index);
        Message.ArgBool(Index);
    }
    return 0;
}
