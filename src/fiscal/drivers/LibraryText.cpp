/*
 * Replaces a text's control characters and encodes the rest as UTF-8.
 */
#include "fiscal/drivers/LibraryText.h"

#include "core/TextUtils.h"

QByteArray LibraryText(const QString& Text)
{
    return WithoutControls(Text).toUtf8();
}
