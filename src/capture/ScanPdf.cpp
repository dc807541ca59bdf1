/*
 * Builds a PDF of scanned JPEG pages through libharu. The constructor creates the document at a
 * fixed page size, AddJpegPage appends one image per page, and Finish saves through a temporary
 * file and returns the bytes. TState holds the document and the first error libharu reported, and
 * every libharu call passes through Check, which turns a failure into Exception. After Finish the
 * document is freed and set to null, so later calls throw.
 */
#include "capture/ScanPdf.h"

#include "core/Exception.h"

#include <QTemporaryFile>
#include <hpdf.h>

// libharu reports errors through a handler and a status; the handler keeps
// the first one for the message.
struct TScanPdf::TState {
    HPDF_Doc Doc = nullptr;
    HPDF_STATUS Error = HPDF_OK;
    HPDF_STATUS Detail = 0;

    // Only the first error is kept until Check clears it, so the message names the earliest
    // failure.
    static void HPDF_STDCALL Handler(HPDF_STATUS Error, HPDF_STATUS Detail, void* Data)
    {
        auto* State = static_cast<TState*>(Data);
        if (State->Error == HPDF_OK) {
            State->Error = Error;
            State->Detail = Detail;
        }
    }

    // Raises Exception when Status or the handler reported a failure.
    void Check(HPDF_STATUS Status, const QString& What)
    {
        if (Status == HPDF_OK && Error == HPDF_OK)
            return;
        // The handler's code wins over the call's status; Code 0x15 with Detail 2 gives " (libharu
        // 0x0015/2)".
        const HPDF_STATUS Code = Error != HPDF_OK ? Error : Status;
        const QString Message = What + QStringLiteral(" (libharu 0x%1/%2)").arg(Code, 4, 16, QLatin1Char('0')).arg(Detail);
        // Cleared so that a caller who catches the exception does not meet the same error again on
        // the next Check.
        Error = HPDF_OK;
        Detail = 0;
        if (Doc)
            HPDF_ResetError(Doc);
        throw Exception(Message);
    }
};

TScanPdf::TScanPdf(int Width, int Height) : FState(new TState), FPageSize(Width, Height)
{
    if (Width < HPDF_MIN_PAGE_SIZE || Height < HPDF_MIN_PAGE_SIZE || Width > HPDF_MAX_PAGE_SIZE
        || Height > HPDF_MAX_PAGE_SIZE) {
        // The destructor does not run when a constructor throws, so each failure path frees the
        // state itself.
        delete FState;
        throw Exception(QStringLiteral("Strona %1 x %2 pikseli nie mieści się w pliku PDF (najwyżej %3 punktów).")
                            .arg(Width)
                            .arg(Height)
                            .arg(HPDF_MAX_PAGE_SIZE));
    }
    FState->Doc = HPDF_New(&TState::Handler, FState);
    if (!FState->Doc) {
        delete FState;
        throw Exception(u"Nie można utworzyć pliku PDF."_qs);
    }
    try {
        FState->Check(HPDF_SetCompressionMode(FState->Doc, HPDF_COMP_ALL), u"Nie można utworzyć pliku PDF"_qs);
    } catch (...) {
        HPDF_Free(FState->Doc);
        delete FState;
        throw;
    }
}

TScanPdf::~TScanPdf()
{
    if (FState->Doc)
        HPDF_Free(FState->Doc);
    delete FState;
}

void TScanPdf::AddJpegPage(const QByteArray& Jpeg, QSize Pixels)
{
    const QString What = u"Nie można dodać strony do pliku PDF"_qs;
    if (!FState->Doc)
        throw Exception(What);
    // The image first: a rejected one leaves no empty page behind.
    HPDF_Image Image = HPDF_LoadJpegImageFromMem(FState->Doc, reinterpret_cast<const HPDF_BYTE*>(Jpeg.constData()),
                                                 static_cast<HPDF_UINT>(Jpeg.size()));
    FState->Check(Image ? HPDF_OK : HPDF_INVALID_JPEG_DATA, What);
    HPDF_Page Page = HPDF_AddPage(FState->Doc);
    FState->Check(Page ? HPDF_OK : HPDF_INVALID_PAGE, What);
    // The page takes the constructor's size in points, and the image is drawn from the lower-left
    // corner at its pixel size.
    FState->Check(HPDF_Page_SetWidth(Page, static_cast<HPDF_REAL>(FPageSize.width())), What);
    FState->Check(HPDF_Page_SetHeight(Page, static_cast<HPDF_REAL>(FPageSize.height())), What);
    FState->Check(HPDF_Page_DrawImage(Page, Image, 0, 0, static_cast<HPDF_REAL>(Pixels.width()),
                                      static_cast<HPDF_REAL>(Pixels.height())),
                  What);
    ++FPages;
}

QByteArray TScanPdf::Finish()
{
    const QString What = u"Nie można zapisać pliku PDF"_qs;
    if (!FState->Doc)
        throw Exception(What);
    QTemporaryFile File;
    if (!File.open())
        throw Exception(What + u": "_qs + File.errorString());
    // libharu writes to a file name, so the temporary file supplies a path that is removed when
    // File goes out of scope.
    FState->Check(HPDF_SaveToFile(FState->Doc, QFile::encodeName(File.fileName()).constData()), What);
    HPDF_Free(FState->Doc);
    FState->Doc = nullptr;
    // The descriptor opened above still reads the file libharu wrote.
    File.seek(0);
    QByteArray Pdf = File.readAll();
    if (File.error() != QFileDevice::NoError || Pdf.isEmpty())
        throw Exception(What + u": "_qs + File.errorString());
    return Pdf;
}
