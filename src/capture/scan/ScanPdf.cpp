#include "capture/scan/ScanPdf.h"

#include "capture/scan/HugePages.h"
#include "capture/scan/JpegHeader.h"
#include "core/Exception.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>
#include <optional>

namespace
{
// An image's JPEG file as libharu reads it when the document is written,
// in one piece and copied with memcpy: libharu's memory streams copy byte
// by byte, once on the way in and once on the way out, which costs more
// than the rest of a page's PDF work.
struct TJpegData {
    HPDF_BYTE* Bytes;
    HPDF_UINT Size;
    HPDF_UINT Position;
};

// Reading to the end lets the data go: the document is written once, and
// each image leaves memory as the finished file takes it in (Finish).
HPDF_STATUS ReadJpeg(HPDF_Stream Stream, HPDF_BYTE* Into, HPDF_UINT* Size)
{
    auto* Data = static_cast<TJpegData*>(Stream->attr);
    const HPDF_UINT Count = std::min(*Size, Data->Size - Data->Position);
    if (Count > 0)
        std::memcpy(Into, Data->Bytes + Data->Position, Count);
    Data->Position += Count;
    const bool End = Count < *Size;
    *Size = Count;
    if (End && Data->Bytes) {
        UnmapLarge(Data->Bytes, Data->Size);
        Data->Bytes = nullptr;
    }
    return End ? HPDF_STREAM_EOF : HPDF_OK;
}

HPDF_STATUS SeekJpeg(HPDF_Stream Stream, HPDF_INT Offset, HPDF_WhenceMode Mode)
{
    auto* Data = static_cast<TJpegData*>(Stream->attr);
    const qint64 Base = Mode == HPDF_SEEK_CUR ? Data->Position : Mode == HPDF_SEEK_END ? Data->Size : 0;
    const qint64 Target = Base + Offset;
    if (Target < 0 || Target > Data->Size || (!Data->Bytes && Target < Data->Size))
        return HPDF_STREAM_EOF;
    Data->Position = static_cast<HPDF_UINT>(Target);
    return HPDF_OK;
}

HPDF_INT32 TellJpeg(HPDF_Stream Stream)
{
    return static_cast<HPDF_INT32>(static_cast<TJpegData*>(Stream->attr)->Position);
}

HPDF_UINT32 JpegSize(HPDF_Stream Stream)
{
    return static_cast<TJpegData*>(Stream->attr)->Size;
}

void FreeJpeg(HPDF_Stream Stream)
{
    auto* Data = static_cast<TJpegData*>(Stream->attr);
    if (!Data)
        return;
    UnmapLarge(Data->Bytes, Data->Size);
    HPDF_FreeMem(Stream->mmgr, Data);
    Stream->attr = nullptr;
}

// A stream of libharu whose functions are ours, over Attr, with none of
// them set yet; null when memory runs out.
HPDF_Stream NewStream(HPDF_MMgr Memory, void* Attr)
{
    auto* Stream = static_cast<HPDF_Stream>(HPDF_GetMem(Memory, sizeof(HPDF_Stream_Rec)));
    if (!Stream)
        return nullptr;
    *Stream = {};
    Stream->sig_bytes = HPDF_STREAM_SIG_BYTES;
    Stream->type = HPDF_STREAM_CALLBACK;
    Stream->mmgr = Memory;
    Stream->error = Memory->error;
    Stream->attr = Attr;
    return Stream;
}

// A read-only stream of libharu holding a copy of Jpeg; null when memory
// runs out.
HPDF_Stream JpegStream(HPDF_MMgr Memory, const QByteArray& Jpeg)
{
    const auto Size = static_cast<HPDF_UINT>(Jpeg.size());
    // The copy is mapped on its own, so letting it go gives it back to the
    // system while the file is written.
    auto* Bytes = static_cast<HPDF_BYTE*>(MapLarge(Size));
    auto* Data = static_cast<TJpegData*>(HPDF_GetMem(Memory, sizeof(TJpegData)));
    HPDF_Stream Stream = Data ? NewStream(Memory, Data) : nullptr;
    if (!Bytes || !Stream) {
        UnmapLarge(Bytes, Size);
        if (Data)
            HPDF_FreeMem(Memory, Data);
        if (Stream)
            HPDF_FreeMem(Memory, Stream);
        return nullptr;
    }
    std::memcpy(Bytes, Jpeg.constData(), Size);
    *Data = { Bytes, Size, 0 };
    Stream->read_fn = ReadJpeg;
    Stream->seek_fn = SeekJpeg;
    Stream->tell_fn = TellJpeg;
    Stream->size_fn = JpegSize;
    Stream->free_fn = FreeJpeg;
    return Stream;
}

// The finished file as libharu writes it, appended to the QByteArray in
// attr.
HPDF_STATUS WritePdf(HPDF_Stream Stream, const HPDF_BYTE* Data, HPDF_UINT Size)
{
    static_cast<QByteArray*>(Stream->attr)->append(reinterpret_cast<const char*>(Data), Size);
    return HPDF_OK;
}

HPDF_INT32 TellPdf(HPDF_Stream Stream)
{
    return static_cast<HPDF_INT32>(static_cast<QByteArray*>(Stream->attr)->size());
}

// A write-only stream of libharu into Pdf, which it does not own; null when
// memory runs out.
HPDF_Stream PdfStream(HPDF_MMgr Memory, QByteArray* Pdf)
{
    HPDF_Stream Stream = NewStream(Memory, Pdf);
    if (Stream) {
        Stream->write_fn = WritePdf;
        Stream->tell_fn = TellPdf;
    }
    return Stream;
}
}

// libharu reports errors through a handler and a status; the handler keeps
// the first one for the message.
struct TScanPdf::TState {
    HPDF_Doc Doc = nullptr;
    HPDF_STATUS Error = HPDF_OK;
    HPDF_STATUS Detail = 0;
    qint64 JpegBytes = 0; // of every page so far: the finished file's size, nearly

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
        const HPDF_STATUS Code = Error != HPDF_OK ? Error : Status;
        const QString Message
            = What + QStringLiteral(" (libharu 0x%1/%2)").arg(Code, 4, 16, QLatin1Char('0')).arg(Detail);
        Error = HPDF_OK;
        Detail = 0;
        if (Doc)
            HPDF_ResetError(Doc);
        throw Exception(Message);
    }
};

TScanPdf::TScanPdf(int Width, int Height)
    : FState(new TState)
    , FPageSize(Width, Height)
{
    if (Width < HPDF_MIN_PAGE_SIZE || Height < HPDF_MIN_PAGE_SIZE || Width > HPDF_MAX_PAGE_SIZE
        || Height > HPDF_MAX_PAGE_SIZE) {
        delete FState;
        throw Exception(
            QStringLiteral("Strona %1 x %2 pikseli nie mieści się w pliku PDF (najwyżej %3 punktów).")
                .arg(Width)
                .arg(Height)
                .arg(HPDF_MAX_PAGE_SIZE));
    }
    // No memory pool: libharu never gives pool memory back before the end.
    FState->Doc = HPDF_NewEx(&TState::Handler, nullptr, nullptr, 0, FState);
    if (!FState->Doc) {
        delete FState;
        throw Exception(u"Nie można utworzyć pliku PDF."_qs);
    }
    try {
        FState->Check(
            HPDF_SetCompressionMode(FState->Doc, HPDF_COMP_ALL), u"Nie można utworzyć pliku PDF"_qs);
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

HPDF_Image TScanPdf::StoreJpeg(const QByteArray& Jpeg)
{
    const QString What = u"Nie można dodać strony do pliku PDF"_qs;
    const std::optional<TJpegHeader> Header = TJpegHeader::Read(Jpeg);
    if (!Header)
        throw Exception(What + u": to nie jest plik JPEG"_qs);
    // The image object built as libharu's own JPEG loader builds it, but
    // with the file stored in one piece (JpegStream): the loader copies it
    // byte by byte three times, into 4 KiB pieces, which costs more than
    // encoding a document page.
    HPDF_Doc Doc = FState->Doc;
    HPDF_Dict Image = HPDF_DictStream_New(Doc->mmgr, Doc->xref);
    FState->Check(Image ? HPDF_OK : HPDF_FAILD_TO_ALLOC_MEM, What);
    Image->header.obj_class |= HPDF_OSUBCLASS_XOBJECT;
    Image->filter = HPDF_STREAM_FILTER_DCT_DECODE;
    HPDF_Stream_Free(Image->stream);
    Image->stream = JpegStream(Doc->mmgr, Jpeg);
    FState->Check(Image->stream ? HPDF_OK : HPDF_FAILD_TO_ALLOC_MEM, What);
    const char* ColorSpace = Header->Components == 1 ? "DeviceGray"
        : Header->Components == 3                    ? "DeviceRGB"
                                                     : "DeviceCMYK";
    FState->Check(HPDF_Dict_AddName(Image, "Type", "XObject"), What);
    FState->Check(HPDF_Dict_AddName(Image, "Subtype", "Image"), What);
    FState->Check(HPDF_Dict_AddNumber(Image, "Width", Header->Width), What);
    FState->Check(HPDF_Dict_AddNumber(Image, "Height", Header->Height), What);
    FState->Check(HPDF_Dict_AddName(Image, "ColorSpace", ColorSpace), What);
    FState->Check(HPDF_Dict_AddNumber(Image, "BitsPerComponent", 8), What);
    return Image;
}

void TScanPdf::AddJpegPage(const QByteArray& Jpeg, QSize Pixels)
{
    const QString What = u"Nie można dodać strony do pliku PDF"_qs;
    if (!FState->Doc)
        throw Exception(What);
    // The image first: a rejected one leaves no empty page behind.
    HPDF_Image Image = StoreJpeg(Jpeg);
    FState->JpegBytes += Jpeg.size();
    HPDF_Page Page = HPDF_AddPage(FState->Doc);
    FState->Check(Page ? HPDF_OK : HPDF_INVALID_PAGE, What);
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
    // libharu writes the file straight into Pdf, through a stream of ours in
    // place of its byte-copying memory stream, and each image goes as soon
    // as it is written (ReadJpeg): the document and the file are never held
    // in full together.
    QByteArray Pdf;
    Pdf.reserve(static_cast<qsizetype>(FState->JpegBytes) + 64 * 1024 + FPages * 2048);
    AdviseHugePages(Pdf.data(), static_cast<std::size_t>(Pdf.capacity()));
    HPDF_Doc Doc = FState->Doc;
    HPDF_Stream Writer = PdfStream(Doc->mmgr, &Pdf);
    FState->Check(Writer ? HPDF_OK : HPDF_FAILD_TO_ALLOC_MEM, What);
    if (Doc->stream)
        HPDF_Stream_Free(Doc->stream);
    Doc->stream = Writer;
    const HPDF_STATUS Status = HPDF_SaveToStream(Doc);
    // Nothing of the document is of use any more, whatever the outcome.
    HPDF_Free(Doc);
    FState->Doc = nullptr;
    FState->Check(Status, What);
    return Pdf;
}
