/*
 * Compresses a raw scanned page to an in-memory JPEG with libjpeg. EncodeJpeg checks the page,
 * then Encode runs the compressor into libjpeg's memory destination. The bytes are copied into a
 * QByteArray before that buffer is freed. An error inside libjpeg jumps back through ErrorExit to
 * Encode, which turns it into a false result carrying the library's message.
 */
#include "capture/JpegEncoder.h"

#include "core/Exception.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {
// Public must stay first, because ErrorExit recovers the whole struct from the jpeg_error_mgr
// pointer that libjpeg holds.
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

// Plain C between setjmp and longjmp: nothing here has a destructor to skip.
bool Encode(const TRawPage& Page, int Quality, unsigned char** Out, unsigned long* Size, char* Message)
{
    jpeg_compress_struct Info;
    TErrorManager Errors;
    Info.err = jpeg_std_error(&Errors.Public);
    Errors.Public.error_exit = ErrorExit;
    // Reached a second time after ErrorExit's longjmp; the compressor is destroyed and the message
    // is copied out for the caller.
    if (setjmp(Errors.Return)) {
        jpeg_destroy_compress(&Info);
        std::snprintf(Message, JMSG_LENGTH_MAX, "%s", Errors.Message);
        return false;
    }
    jpeg_create_compress(&Info);
    jpeg_mem_dest(&Info, Out, Size);
    Info.image_width = static_cast<JDIMENSION>(Page.Width);
    Info.image_height = static_cast<JDIMENSION>(Page.Height);
    Info.input_components = Page.Channels;
    Info.in_color_space = Page.Channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    // The density fields are 16-bit, so a resolution of 300 is written as 300 dots per inch, while
    // 0 or anything above 65535 keeps the defaults.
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
    unsigned char* Out = nullptr;
    unsigned long Size = 0;
    char Message[JMSG_LENGTH_MAX] = {};
    const bool Done = Encode(Page, Quality, &Out, &Size, Message);
    QByteArray Jpeg;
    if (Done)
        Jpeg = QByteArray(reinterpret_cast<const char*>(Out), static_cast<qsizetype>(Size));
    // Out holds the memory destination's buffer on both paths, so it is freed before either the
    // return or the throw.
    std::free(Out);
    if (!Done)
        throw Exception(u"Nie można zapisać obrazu JPEG: "_qs + QString::fromLocal8Bit(Message));
    return Jpeg;
}
