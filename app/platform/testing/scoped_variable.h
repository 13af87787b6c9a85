// An environment variable set or unset for the life of the object, then
// restored. Test code only.
#pragma once

#include <QByteArray>

#include <cstdlib>
#include <optional>

class ScopedVariable {
public:
  ScopedVariable(const char* name, const std::optional<QByteArray>& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = QByteArray(old);
    set(value);
  }
  ~ScopedVariable() { set(m_old); }

  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
  void set(const std::optional<QByteArray>& value) {
    if (value) {
      ::setenv(m_name, value->constData(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }

  const char* m_name;
  std::optional<QByteArray> m_old;
};
