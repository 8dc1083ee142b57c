#include "ErrorMessage.h"

#include "OstrelError.h"

#include <new>

QString errorMessage(std::exception_ptr error) noexcept
{
    // Literals need no memory, so the fallbacks hold when memory has run out.
    const QString outOfMemory = QStringLiteral("Out of memory.");
    if (!error)
        return QStringLiteral("Failed for an unknown reason.");
    try {
        std::rethrow_exception(error);
    } catch (const OstrelError &failure) {
        if (!failure.message().isEmpty())
            return failure.message();
    } catch (const std::bad_alloc &) {
        return outOfMemory;
    } catch (const std::exception &failure) {
        try {
            return QString::fromLocal8Bit(failure.what());
        } catch (...) {
            return outOfMemory;
        }
    } catch (...) {
    }
    return QStringLiteral("Failed for an unknown reason.");
}
