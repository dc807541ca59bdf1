#include "capture/scan/JpegEncoder.h"

#include "capture/scan/HugePages.h"
#include "core/Exception.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <new>

namespace {
struct TErrorManager {
    jpeg_error_mgr Public;
    std::jmp_buf Return;
    char Message[JMSG_LENGTH_MAX];
};

// libjpeg's own handler ends the process; this one returns to Encode.
void ErrorExit(j_common_ptr Info)
{
    auto* Errors = reinterpret_cast<TErrorManager*>(Info->err);
    Info->err->format_message(Info, Errors->Message);
    std::longjmp(Errors->Return, 1);
}

// The file is written straight into the QByteArray the page carries on. It
// starts large enough for any usual page; memory that is reserved but never
// written costs nothing, so the file is neither grown by copying nor copied
// out at the end.
struct TDestination {
    jpeg_destination_mgr Public;
    QByteArray* Out;
};

void InitDestination(j_compress_ptr Info)
{
    auto* D = reinterpret_cast<TDestination*>(Info->dest);
    D->Public.next_output_byte = reinterpret_cast<JOCTET*>(D->Out->data());
    D->Public.free_in_buffer = static_cast<size_t>(D->Out->size());
}

boolean GrowDestination(j_compress_ptr Info)
{
    auto* D = reinterpret_cast<TDestination*>(Info->dest);
    const qsizetype Used = D->Out->size();
    try {
        D->Out->resize(Used * 2);
    } catch (const std::bad_alloc&) {
        // Out of memory goes the error way, not through libjpeg's frames.
        ERREXIT(Info, JERR_OUT_OF_MEMORY);
    }
    D->Public.next_output_byte = reinterpret_cast<JOCTET*>(D->Out->data() + Used);
    D->Public.free_in_buffer = static_cast<size_t>(D->Out->size() - Used);
    return TRUE;
}

void TermDestination(j_compress_ptr Info)
{
    auto* D = reinterpret_cast<TDestination*>(Info->dest);
    D->Out->resize(D->Out->size() - static_cast<qsizetype>(D->Public.free_in_buffer));
}

// Plain C between setjmp and longjmp: nothing here has a destructor to skip.
bool Encode(const TRawPage& Page, int Quality, TDestination* Destination, char* Message)
{
    jpeg_compress_struct Info;
    TErrorManager Errors;
    Info.err = jpeg_std_error(&Errors.Public);
    Errors.Public.error_exit = ErrorExit;
    if (setjmp(Errors.Return)) {
        jpeg_destroy_compress(&Info);
        std::snprintf(Message, JMSG_LENGTH_MAX, "%s", Errors.Message);
        return false;
    }
    jpeg_create_compress(&Info);
    Destination->Public.init_destination = InitDestination;
    Destination->Public.empty_output_buffer = GrowDestination;
    Destination->Public.term_destination = TermDestination;
    Info.dest = &Destination->Public;
    Info.image_width = static_cast<JDIMENSION>(Page.Width);
    Info.image_height = static_cast<JDIMENSION>(Page.Height);
    Info.input_components = Page.Channels;
    Info.in_color_space = Page.Channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    if (Page.Resolution > 0 && Page.Resolution <= 65535) {
        Info.density_unit = 1;   // dots per inch
        Info.X_density = Info.Y_density = static_cast<UINT16>(Page.Resolution);
    }
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW Row = const_cast<JSAMPROW>(Page.Row(static_cast<int>(Info.next_scanline)));
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    return true;
}
}

QByteArray EncodeJpeg(const TRawPage& Page, int Quality)
{
    if (Page.Width <= 0 || Page.Height <= 0 || (Page.Channels != 1 && Page.Channels != 3))
        throw Exception(u"Pusty obraz ze skanera."_qs);
    // A quarter of the pixels' size holds even a page of noise at quality 90.
    QByteArray Jpeg(static_cast<qsizetype>(std::max<std::size_t>(Page.Bytes() / 4, 64 * 1024)), Qt::Uninitialized);
    // The first 2 MiB stay in small pages: a page of a form takes a tenth of
    // a huge page, which would stay resident whole for as long as the file
    // is kept; a larger file (a photo, colour noise) gets huge pages beyond.
    constexpr qsizetype SmallPart = 2 << 20;
    if (Jpeg.size() > SmallPart)
        AdviseHugePages(Jpeg.data() + SmallPart, static_cast<std::size_t>(Jpeg.size() - SmallPart));
    TDestination Destination{{}, &Jpeg};
    char Message[JMSG_LENGTH_MAX] = {};
    if (!Encode(Page, Quality, &Destination, Message))
        throw Exception(u"Nie można zapisać obrazu JPEG: "_qs + QString::fromLocal8Bit(Message));
    return Jpeg;
}
