/*
 * Tests the JPEG encoder and the PDF writer on synthetic ramp pages, checking the results with
 * Qt's JPEG decoder and with the pdfinfo and pdfimages wrappers from ScanSupport. A TScanPdf is
 * built with a size, given JPEG pages with their pixel sizes, and Finish returns the file bytes.
 * The tests also cover what is refused: an empty page for the encoder, broken JPEG data, and sizes
 * outside a PDF page.
 */
#include "ScanSupport.h"
#include "capture/scan/JpegEncoder.h"
#include "capture/scan/ScanPdf.h"
#include "core/Exception.h"
#include "support/ErrorOf.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {
// A page with a horizontal ramp, so a decoder that mixes up rows or
// channels shows it.
TRawPage Ramp(int Width, int Height, int Channels, int Resolution = 0)
{
    TRawPage Page;
    Page.Width = Width;
    Page.Height = Height;
    Page.Channels = Channels;
    Page.Resolution = Resolution;
    Page.Reserve(Page.Bytes());
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            for (int C = 0; C < Channels; ++C)
                Page.Row(Y)[X * Channels + C] = static_cast<uint8_t>(C == 1 ? 255 - X * 255 / Width : X * 255 / Width);
    return Page;
}
}

TEST(JpegEncoder, GrayAndColourPagesDecodeToTheirSizeKindAndPixels)
{
    TestApplication();
    for (int Channels : {1, 3}) {
        const QImage Image = QImage::fromData(EncodeJpeg(Ramp(320, 200, Channels, 300), 90), "JPEG");
        ASSERT_FALSE(Image.isNull()) << Channels;
        EXPECT_EQ(Image.size(), QSize(320, 200));
        EXPECT_EQ(Image.isGrayscale(), Channels == 1);
        // 300 dpi in the header is 11811 dots per metre.
        EXPECT_NEAR(Image.dotsPerMeterX(), 11811, 1);
        const QColor Left = Image.pixelColor(5, 100), Right = Image.pixelColor(314, 100);
        EXPECT_LT(Left.red(), 20);
        EXPECT_GT(Right.red(), 235);
        if (Channels == 3) {
            EXPECT_GT(Left.green(), 235);
            EXPECT_LT(Right.green(), 20);
        }
    }
    // An empty page, with no size or data, makes EncodeJpeg throw.
    EXPECT_FALSE(ErrorOf([] { EncodeJpeg(TRawPage(), 90); }).isEmpty());
}

TEST(ScanPdf, PagesTakeTheFirstImageSizeInPointsAndKeepTheJpegsAsDct)
{
    TestApplication();
    const QByteArray First = EncodeJpeg(Ramp(200, 300, 3), 90);
    const QByteArray Second = EncodeJpeg(Ramp(150, 100, 1), 90);
    // Every page takes this size in points, even the 150 x 100 one, as PageSizes shows below.
    TScanPdf Pdf(200, 300);
    Pdf.AddJpegPage(First, {200, 300});
    Pdf.AddJpegPage(Second, {150, 100});
    Pdf.AddJpegPage(First, {200, 300});
    const QByteArray File = Pdf.Finish();

    ASSERT_TRUE(File.startsWith("%PDF-"));
    const TPdfInfo Info = PdfInfo(File);
    EXPECT_EQ(Info.Pages, 3);
    EXPECT_EQ(Info.PageSizes, QStringList(3, u"200 x 300"_qs));
    EXPECT_EQ(PdfImages(File), QStringList({u"200x300 rgb jpeg"_qs, u"150x100 gray jpeg"_qs, u"200x300 rgb jpeg"_qs}));
    // The page contents are Flate-compressed; the images stay DCT.
    EXPECT_TRUE(File.contains("/FlateDecode"));
    EXPECT_EQ(File.count("/DCTDecode"), 3);
    // The JPEG files go in byte for byte.
    EXPECT_TRUE(File.contains(First));
}

TEST(ScanPdf, ABrokenImageLeavesTheEarlierPagesAndSizesOutsideAPdfPageAreRefused)
{
    TestApplication();
    TScanPdf Pdf(100, 100);
    Pdf.AddJpegPage(EncodeJpeg(Ramp(100, 100, 3), 90), {100, 100});
    EXPECT_FALSE(ErrorOf([&] { Pdf.AddJpegPage("not a jpeg", {100, 100}); }).isEmpty());
    // The failed add leaves the page count at one, and Finish still writes that one page.
    EXPECT_EQ(Pdf.PageCount(), 1);
    EXPECT_EQ(PdfInfo(Pdf.Finish()).Pages, 1);

    const struct {
        int Width, Height;
        bool Fits;
    } Sizes[] = {{3, 3, true}, {14400, 14400, true}, {2, 100, false}, {100, 14401, false}};
    for (const auto& S : Sizes)
        EXPECT_EQ(ErrorOf([&] { TScanPdf(S.Width, S.Height); }).isEmpty(), S.Fits) << S.Width << "x" << S.Height;
}
