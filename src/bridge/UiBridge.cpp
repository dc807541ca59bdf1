#include "bridge/UiBridge.h"

#include "bridge/SupportedDomains.h"
#include "bridge/UiScript.h"

#include <QWebChannel>
#include <QWebEnginePage>
#include <limits>

TUiBridge::TUiBridge(QWebEnginePage* Page, TDomains Domains, TSink Sink, TRefused Refused, QObject* Parent)
    : QObject(Parent), FPage(Page), FDomains(std::move(Domains)), FSink(std::move(Sink)), FRefused(std::move(Refused))
{
}

void TUiBridge::Install()
{
    auto* Channel = new QWebChannel(this);
    Channel->registerObject(QString::fromLatin1(UiBridgeObjectName), this);
    FPage->setWebChannel(Channel, UiBridgeWorldId);
}

namespace {
// The page's script sends only whole numbers of an int as "i"; anything
// else (a page writing to the channel itself) would not convert safely.
bool FitsInt(double Number)
{
    return Number >= double(std::numeric_limits<int>::min())
           && Number < double(std::numeric_limits<int>::max()) + 1;
}

// A number as the page's script sends it: NaN and the infinities by name,
// since the channel's JSON cannot carry them.
QVariant FloatArg(const QVariant& Value)
{
    if (Value.typeId() != QMetaType::QString)
        return Value.canConvert<double>() ? QVariant(Value.toDouble()) : QVariant();
    const QString Name = Value.toString();
    if (Name == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (Name == u"Infinity")
        return std::numeric_limits<double>::infinity();
    if (Name == u"-Infinity")
        return -std::numeric_limits<double>::infinity();
    return QVariant();
}
}

QVariantList TUiBridge::ConvertArgs(const QVariantList& Entries)
{
    QVariantList Args;
    for (const QVariant& Entry : Entries) {
        const QVariantList Pair = Entry.toList();
        if (Pair.size() != 2)
            continue;
        const QString Kind = Pair[0].toString();
        const QVariant& Value = Pair[1];
        if (Kind == u"s" && Value.canConvert<QString>())
            Args << Value.toString();
        else if (Kind == u"b")
            Args << Value.toBool();
        else if (Kind == u"i" && FitsInt(Value.toDouble()))
            Args << static_cast<int>(Value.toDouble());
        else if (Kind == u"f") {
            const QVariant Number = FloatArg(Value);
            if (Number.isValid())
                Args << Number;
        }
    }
    return Args;
}

void TUiBridge::call(const QString& Name, const QVariantList& Args, const QString& Origin)
{
    // The page may have navigated to another site since the script ran.
    const QStringList Domains = FDomains();
    if (!FPage || !IsSupportedUrl(FPage->url(), Domains) || !IsSupportedUrl(QUrl(Origin), Domains)) {
        FRefused(Name, Origin);
        return;
    }
    // Only what `ui` itself sends: the windows' own commands (closing the
    // window, opening addresses outside) never come from a page.
    if (!IsForwardedUiFunction(Name)) {
        FRefused(Name, Origin);
        return;
    }
    const int Command = FindCommand(Name);
    if (Command < 0)
        return;
    FSink(Command, ConvertArgs(Args));
}
