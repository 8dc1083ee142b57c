#pragma once

#include <QString>
#include <exception>

// Every failure the user may see: the text is the message shown to them as it stands.
class OstrelError : public std::exception
{
public:
    explicit OstrelError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
    }
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
