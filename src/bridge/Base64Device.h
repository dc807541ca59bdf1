#pragma once

#include <QByteArray>
#include <QIODevice>

// A file read as its standard Base64 text (with padding, on one line),
// encoded piece by piece as it is read: the text is never held whole.
class TBase64Device : public QIODevice
{
    Q_OBJECT
public:
    // Opened for reading; File is shared, not copied.
    explicit TBase64Device(const QByteArray& File, QObject* Parent = nullptr);

    qint64 size() const override { return (FFile.size() + 2) / 3 * 4; }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray FFile;
};
