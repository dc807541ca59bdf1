#pragma once

#include <QByteArray>
#include <QSize>

// The PDF of one scan, built page by page with libharu: Flate compression
// for its own streams, every page a JPEG image stored as it is (DCT). Every
// page has the default size, which is the first image's size in pixels
// taken as points; the image is drawn at (0, 0) at its own size. Only the
// JPEG files are held, never the pages' pixels.
class TScanPdf
{
public:
    // A document whose pages are Width x Height points. Raises Exception
    // when libharu cannot start one or the size is outside what a PDF page
    // may be (3 to 14400 points).
    TScanPdf(int Width, int Height);
    ~TScanPdf();

    TScanPdf(const TScanPdf&) = delete;
    TScanPdf& operator=(const TScanPdf&) = delete;

    // Adds a page showing Jpeg, whose size is Pixels. Raises Exception when
    // libharu rejects the image; the document keeps its earlier pages.
    void AddJpegPage(const QByteArray& Jpeg, QSize Pixels);
    int PageCount() const { return FPages; }
    QSize PageSize() const { return FPageSize; }

    // The finished file. The document goes in the process (each image is
    // let go once it is in the file, so the document is never held twice),
    // so this is the last call. Raises Exception when the file cannot be
    // written.
    QByteArray Finish();

private:
    struct TState;
    // The JPEG file as an image object of the document; raises Exception
    // for data that is not a JPEG file.
    struct _HPDF_Dict_Rec* StoreJpeg(const QByteArray& Jpeg);
    TState* FState;
    QSize FPageSize;
    int FPages = 0;
};
