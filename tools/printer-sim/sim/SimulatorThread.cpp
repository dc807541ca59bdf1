/*
 * Runs one printer simulator on a worker QThread and lets callers on other threads drive it
 * synchronously. Each public method wraps its work in OnThread, which queues a lambda onto
 * FContext (moved to FThread) and blocks until it has run. The buffer, paper roll and simulator
 * are created and destroyed on the worker thread, and the paper writes into the in-memory FBuffer
 * that Paper() reads.
 */
#include "sim/SimulatorThread.h"

#include "devices/Devices.h"
#include "sim/PaperRoll.h"
#include "sim/PrinterSimulator.h"
#include "sim/SimDevice.h"

#include <exception>
#include <stdexcept>

TSimulatorThread::TSimulatorThread(const QString &Protocol)
{
    FContext.moveToThread(&FThread);
    // The thread must be running before the first OnThread, or the blocking queued call would wait
    // for an event loop that never runs.
    FThread.start();
    QString error;
    OnThread([&] {
        FBuffer.open(QIODevice::WriteOnly);
        FPaper = std::make_unique<TPaperRoll>(&FBuffer);
        auto device = CreateSimDevice(Protocol, *FPaper);
        if (!device) {
            error = QStringLiteral("unknown protocol ") + Protocol;
            return;
        }
        FSim = std::make_unique<TPrinterSimulator>(std::move(device));
    });
    // A throwing constructor runs no destructor, so the paper is released and the thread stopped
    // here.
    if (!error.isEmpty()) {
        OnThread([&] { FPaper.reset(); });
        FThread.quit();
        FThread.wait();
        throw std::runtime_error(error.toStdString());
    }
}

TSimulatorThread::~TSimulatorThread()
{
    if (!FThread.isRunning())
        return;
    OnThread([&] {
        // The simulator goes first, since its device was created from *FPaper.
        FSim.reset();
        FPaper.reset();
    });
    FThread.quit();
    FThread.wait();
}

QString TSimulatorThread::ListenTcp()
{
    QString line;
    OnThread([&] { line = FSim->ListenTcp(QStringLiteral("127.0.0.1"), 0); });
    return line.section(u' ', 1);
}

void TSimulatorThread::OpenPty(const QString &LinkPath)
{
    OnThread([&] { FSim->OpenPty(LinkPath); });
}

void TSimulatorThread::OnThread(const std::function<void()> &Work)
{
    // An exception must not cross the thread's event loop: it is carried
    // back and raised here.
    std::exception_ptr failure;
    // The caller waits until the lambda has run on FThread, which keeps the locals captured by
    // reference alive; a call made from FThread itself would deadlock.
    QMetaObject::invokeMethod(
        &FContext,
        [&] {
            try {
                Work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

QString TSimulatorThread::Control(const QString &Line)
{
    QString reply;
    OnThread([&] { reply = FSim->Control(Line); });
    return reply;
}

QString TSimulatorThread::Paper()
{
    QString text;
    OnThread([&] { text = QString::fromUtf8(FBuffer.data()); });
    return text;
}

void TSimulatorThread::SwitchOff()
{
    OnThread([&] { FSim.reset(); });
}

int TSimulatorThread::Printed()
{
    int printed = 0;
    OnThread([&] { printed = FPaper->Printed(); });
    return printed;
}
