// Fuzz target: the JSON state components the page sends (ui.setViewState,
// ui.scanImage and the components they carry): read, written and read
// back.

#include "FuzzSetup.h"
#include "core/Exception.h"
#include "core/json/CodeInfoJson.h"
#include "core/json/LocationInfoJson.h"
#include "core/json/PhotoInfoJson.h"
#include "core/json/ScanInfoJson.h"
#include "core/json/SignInfoJson.h"
#include "core/json/ViewStateJson.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

QByteArray Saved(const TJsonComponent& Component)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    Component.SaveToStream(Buffer);
    return Buffer.data();
}

// What a component writes it reads back to the same state.
template <class T> void ReadWriteRead(const QString& Text)
{
    std::unique_ptr<T> Component;
    try {
        Component = TJsonComponent::CreateFromJSON<T>(Text);
    } catch (const Exception&) {
        return;
    }
    const QByteArray Written = Saved(*Component);
    const auto Again = TJsonComponent::CreateFromJSON<T>(QString::fromUtf8(Written));
    if (Saved(*Again) != Written) {
        fprintf(
            stderr, "component read back differs:\n%s\n%s\n", Written.constData(), Saved(*Again).constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
    ReadWriteRead<TViewStateJson>(Text);
    ReadWriteRead<TScanInfoJson>(Text);
    ReadWriteRead<TCodeInfoJson>(Text);
    ReadWriteRead<TPhotoInfoJson>(Text);
    ReadWriteRead<TSignInfoJson>(Text);
    ReadWriteRead<TLocationInfoJson>(Text);
    return 0;
}
