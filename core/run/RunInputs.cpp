#include "run/RunInputs.h"

#include "OstrelError.h"
#include "run/OutputFile.h"

#include <algorithm>
#include <sys/stat.h>

std::int32_t parseResolution(const QString &text, QStringView axis)
{
    if (const auto value = typedResolution(text))
        return *value;
    throw OstrelError(QStringLiteral("The %1 resolution \"%2\" is not a whole number of dots "
                                     "per inch from 1 to 2147483647.")
                          .arg(axis, text));
}

std::optional<std::int32_t> typedResolution(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

void checkResolution(std::int32_t dotsPerInch, QStringView axis)
{
    if (dotsPerInch <= 0)
        parseResolution(QString::number(dotsPerInch), axis);
}

std::int32_t objectResolution(std::int32_t x, std::int32_t y)
{
    if (x != y)
        throw OstrelError(QStringLiteral("Objects are recognised only in square pixels: give the "
                                         "same X and Y resolution."));
    return x;
}

bool isDigits(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

void checkTrackWidth(const QString &width)
{
    // Anything but digits could add records of its own.
    if (!isDigits(width) || width.size() > 9)
        throw OstrelError(QStringLiteral("The track width \"%1\" is not a whole number of mils "
                                         "(up to nine digits).")
                              .arg(width));
}

void checkOutputKeepsPicture(const QString &output, const QString &picture)
{
    if (picture.isEmpty())
        return;
    const auto out = fileStatus(output);
    const auto in = fileStatus(picture);
    if (out && in && out->st_dev == in->st_dev && out->st_ino == in->st_ino)
        throw OstrelError(QStringLiteral("The output \"%1\" is the picture \"%2\" itself: writing "
                                         "it would destroy the picture. Choose another output "
                                         "file.")
                              .arg(output, picture));
}
