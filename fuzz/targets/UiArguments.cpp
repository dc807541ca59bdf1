// Fuzz target: a forwarded `ui` call as the web channel hands it to the
// window: the JSON of the call's arguments (the function's name, the list of
// [kind, value] entries the page's script made, the calling document's
// origin). It goes through the origin check, the command look-up, the
// argument conversion and the typed reads of the commands; a domain list
// the page asks for ("supportedDomains") is weighed against the start list.
//
// Checked whatever the input: the entries a page adds to the domain list
// never make the origin's host supported when the start list alone does
// not.

#include "FuzzSetup.h"
#include "bridge/CommandTable.h"
#include "bridge/SupportedDomains.h"
#include "bridge/UiBridge.h"
#include "bridge/UiScript.h"
#include "core/IStringList.h"
#include "core/TextUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// As a shop starts the shell: a fragment entry and a full host name.
const QStringList StartDomains { QStringLiteral("kalvetor."), QStringLiteral("app.example.pl") };
}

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
    const QUrl Origin(Call.array().at(2).toVariant().toString());

    const bool Supported = IsSupportedUrl(Origin, StartDomains);
    IsForwardedUiFunction(Name);
    TAsyncMessageData Message;
    Message.Command = FindCommand(Name);
    Message.Args = TUiBridge::ConvertArgs(Entries);
    for (int Index = -1; Index <= Message.Args.size(); ++Index) {
        Message.ArgText(Index);
        Message.ArgInt(Index);
        Message.ArgBool(Index);
    }

    if (Message.Command == cmdSupportedDomains) {
        const QStringList Requested = Explode(Message.ArgText(0), QStringLiteral(";"))->ToStringList();
        const QStringList Domains = StartDomains + AcceptedPageDomains(Requested, StartDomains);
        if (IsSupportedUrl(Origin, Domains) && !Supported) {
            std::fprintf(stderr, "the page's domains opened the bridge to %s\n", qPrintable(Origin.host()));
            std::abort();
        }
    }
    return 0;
}
