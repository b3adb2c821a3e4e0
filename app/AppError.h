#pragma once

#include <QString>
#include <exception>

// An error that a handler does not deal with itself. It travels up to the application's
// error hook, which localises the text and shows it in the standard error box.
class AppError : public std::exception
{
public:
    explicit AppError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
