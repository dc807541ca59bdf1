/*
 * Reads key events straight from kernel event nodes under a given root and reports them to the
 * base class with a per-node handle and a millisecond timestamp. Enumerate lists the keyboard
 * nodes, judged by their sysfs capabilities, together with their device paths. SetEnabled(true)
 * starts a directory watcher and opens every keyboard node it can, each through a non-blocking
 * descriptor whose socket notifier triggers ReadFrom. Poll drains all open readers on demand.
 * Close is the only place a reader leaves FReaders, and a node that disappeared also loses its
 * handle and is reported gone.
 */
#include "devices/EvdevRawKeyboard.h"

#include "devices/InputDevice.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

struct TEvdevRawKeyboard::TReader {
    // File name within the input folder, used to tell whether a node already has a reader.
    QString Node;
    // Copied from HandleOf so it outlives the FHandles entry that Close may remove.
    qint64 Handle = 0;
    int Fd = -1;
    std::unique_ptr<QSocketNotifier> Notifier;
    // A read may end inside an event when the source is a pipe.
    QByteArray Pending;
};

TEvdevRawKeyboard::TEvdevRawKeyboard(const QString& Root, QObject* Parent)
    : TRawKeyboard(Parent)
    , FRoot(Root)
    , FInputDir(QDir(Root).filePath(u"dev/input"_qs))
{
    Enumerate();
}

TEvdevRawKeyboard::~TEvdevRawKeyboard()
{
    // Close erases the reader it is given, so the loop ends; Gone false reports no device as gone
    // at shutdown.
    while (!FReaders.empty())
        Close(FReaders.back().get(), false);
}

QStringList TEvdevRawKeyboard::KeyboardNodes() const
{
    QStringList Nodes;
    // QDir::System is needed because event nodes are character devices, not regular files.
    for (const QString& Node : QDir(FInputDir).entryList({ u"event*"_qs }, QDir::System | QDir::Files)) {
        const auto Device = ReadInputDevice(FRoot, Node);
        if (Device && Device->Keyboard)
            Nodes << Node;
    }
    return Nodes;
}

qint64 TEvdevRawKeyboard::HandleOf(const QString& Node)
{
    auto It = FHandles.find(Node);
    // FNextHandle only grows, so a name whose entry Close dropped gets a new handle for its next
    // device.
    if (It == FHandles.end())
        It = FHandles.insert(Node, FNextHandle++);
    return *It;
}

void TEvdevRawKeyboard::Enumerate()
{
    // Before SetEnabled(true) nothing is opened; afterwards new nodes are opened before the list
    // is built.
    if (FRegistered)
        OpenNewNodes();
    QList<TRawKeyboardDevice> Devices;
    for (const QString& Node : KeyboardNodes())
        if (const auto Device = ReadInputDevice(FRoot, Node))
            Devices.append({ HandleOf(Node), InputDevicePath(*Device) });
    SetDevices(Devices);
}

void TEvdevRawKeyboard::SetEnabled(bool Value)
{
    FEnabled = Value;
    // Disabling only records the flag: readers and watcher stay as they are.
    if (!Value || FRegistered)
        return;
    FRegistered = true;
    FWatcher = new QFileSystemWatcher(this);
    // Nodes come and go with the devices, and udev sets their access
    // rights just after they appear: every change is a reason to look again.
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        WatchInputDir();
        OpenNewNodes();
    });
    WatchInputDir();
    OpenNewNodes();
}

void TEvdevRawKeyboard::WatchInputDir()
{
    // Until the first input device makes the folder, its nearest ancestor.
    QString Dir = FInputDir;
    // Climbs towards the root; at the root path() returns the same string, which ends the loop.
    while (!QFileInfo(Dir).isDir() && Dir != QFileInfo(Dir).path())
        Dir = QFileInfo(Dir).path();
    const QStringList Watched = FWatcher->directories();
    // Nothing to do when the one watched folder is already the right one.
    if (Watched == QStringList { Dir })
        return;
    if (!Watched.isEmpty())
        FWatcher->removePaths(Watched);
    FWatcher->addPath(Dir);
}

void TEvdevRawKeyboard::OpenNewNodes()
{
    const QStringList Nodes = KeyboardNodes();
    for (const QString& Node : Nodes) {
        const bool Open = std::any_of(FReaders.begin(), FReaders.end(),
            [&](const std::unique_ptr<TReader>& R) { return R->Node == Node; });
        if (!Open)
            this->Open(Node);
    }
}

void TEvdevRawKeyboard::Open(const QString& Node)
{
    const QByteArray Path = QFile::encodeName(QDir(FInputDir).filePath(Node));
    // Non-blocking, so a read on a drained node returns EAGAIN instead of waiting.
    const int Fd = ::open(Path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) {
        // FDenied limits the warning to once per node until it opens; other errors stay silent and
        // are retried at the next directory change or enumeration.
        if (errno == EACCES && !FDenied.contains(Node)) {
            FDenied.insert(Node);
            qWarning("raw input: no read access to %s: install the udev rule of scripts/udev or join the "
                     "group \"input\"",
                Path.constData());
        }
        return;
    }
    FDenied.remove(Node);
    auto Reader = std::make_unique<TReader>();
    Reader->Node = Node;
    Reader->Handle = HandleOf(Node);
    Reader->Fd = Fd;
    Reader->Notifier = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Read);
    TReader* R = Reader.get();
    // The notifier lives inside the reader and is destroyed with it, so it cannot fire for a
    // reader already closed.
    connect(R->Notifier.get(), &QSocketNotifier::activated, this, [this, R] { ReadFrom(R); });
    FReaders.push_back(std::move(Reader));
}

void TEvdevRawKeyboard::Poll()
{
    // Reading may close a reader (a device gone), so over a copy.
    std::vector<TReader*> Readers;
    for (const auto& R : FReaders)
        Readers.push_back(R.get());
    // Compares addresses only and never dereferences R, since a closed reader is already deleted.
    const auto IsOpen = [this](TReader* R) {
        return std::any_of(FReaders.begin(), FReaders.end(), [R](const auto& Open) { return Open.get() == R; });
    };
    // Each reader is read until ReadFrom reports nothing waiting or has closed it.
    for (TReader* R : Readers)
        while (IsOpen(R) && ReadFrom(R)) {
        }
}

bool TEvdevRawKeyboard::ReadFrom(TReader* Reader)
{
    // Room for 64 whole events per read.
    char Buffer[64 * sizeof(input_event)];
    const ssize_t N = ::read(Reader->Fd, Buffer, sizeof Buffer);
    if (N < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return false;
        // Any other error, such as ENODEV on unplugging, closes the reader as gone.
        Close(Reader, true); // ENODEV: unplugged
        return false;
    }
    if (N == 0) {
        // The writer of a pipe went away; a later one may come.
        const QString Node = Reader->Node;
        const bool Exists = QFileInfo::exists(QDir(FInputDir).filePath(Node));
        // A node that still exists keeps its handle and is reopened; only a vanished node counts
        // as gone.
        Close(Reader, !Exists);
        if (Exists)
            Open(Node);
        return false;
    }
    Reader->Pending.append(Buffer, N);
    const qint64 Handle = Reader->Handle;
    const QByteArray Events = Reader->Pending;
    // Rounds down to whole events: with 24-byte events and 50 bytes pending, Whole is 48 and the
    // last 2 bytes wait in Pending for the next read.
    const qsizetype Whole = Events.size() / qsizetype(sizeof(input_event)) * qsizetype(sizeof(input_event));
    Reader->Pending = Events.mid(Whole);
    // Each press, release or repeat is reported, value 0 as release, with the event time in
    // milliseconds: 12 s and 345678 us give 12345.
    for (qsizetype At = 0; At < Whole; At += sizeof(input_event)) {
        input_event E;
        std::memcpy(&E, Events.constData() + At, sizeof E);
        // Value 2 is the key repeating, which Windows reports as key-downs.
        if (E.type == EV_KEY && E.value >= 0 && E.value <= 2)
            Report(E.code, E.value == 0, Handle, qint64(E.input_event_sec) * 1000 + E.input_event_usec / 1000);
    }
    // True even when the data held no key event, so Poll reads again.
    return true;
}

void TEvdevRawKeyboard::Close(TReader* Reader, bool Gone)
{
    auto It = std::find_if(FReaders.begin(), FReaders.end(),
        [Reader](const std::unique_ptr<TReader>& R) { return R.get() == Reader; });
    if (It == FReaders.end())
        return;
    std::unique_ptr<TReader> Owned = std::move(*It);
    FReaders.erase(It);
    // The notifier is disabled before its descriptor is closed; reader and notifier are deleted
    // when Owned leaves scope.
    Owned->Notifier->setEnabled(false);
    ::close(Owned->Fd);
    if (Gone) {
        // The kernel gives the node's name to the next device plugged in.
        FHandles.remove(Owned->Node);
        // The handle comes from the reader, since FHandles no longer holds it.
        DeviceGone(Owned->Handle);
    }
}
