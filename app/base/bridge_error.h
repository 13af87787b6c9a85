// The application's general error: one finished Turkish sentence that reaches
// the user word for word; and the sentence any failure shows the user.
#pragma once

#include <QString>

#include <exception>
#include <string>
#include <utility>

class BridgeError : public std::exception {
public:
  // `detail`: what developers are to know beyond the sentence (the
  // system's own account of a failure behind it), for consoles and logs.
  explicit BridgeError(const QString& message, std::string detail = {})
      : m_message(message), m_utf8(message.toStdString()), m_detail(std::move(detail)) {}

  // The user-facing sentence, unchanged.
  const QString& message() const noexcept { return m_message; }
  // The same sentence in UTF-8.
  const char* what() const noexcept override { return m_utf8.c_str(); }
  // The developers' account; usually empty.
  const std::string& detail() const noexcept { return m_detail; }

private:
  QString m_message;
  std::string m_utf8;
  std::string m_detail;
};

// The sentence a failure shows the user: an error's own text (the Turkish
// sentence of a BridgeError, a network error's sentence, a platform error's
// description), "Bilinmeyen hata." for anything thrown that is not an error.
QString userMessage(const std::exception_ptr& failure);
