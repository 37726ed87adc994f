#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

namespace velkast::test {

// A window's control by the name its layout gives it, as a user's tools find it; a test
// that asks for a control the window lacks fails with the name.
template <class T>
T* Control(const QObject* window, const char* name) {
  T* control = window->findChild<T*>(QString::fromLatin1(name));
  if (!control) throw std::runtime_error(std::string("no control named ") + name);
  return control;
}

}  // namespace velkast::test
