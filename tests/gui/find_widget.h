#pragma once

#include <QString>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace hazeboard::test {

// The form's control of that object name; a missing one fails the test loudly.
template <typename Widget>
Widget* Find(QWidget& form, const char* name) {
  auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
  if (widget == nullptr) throw std::logic_error(std::string("no control named ") + name);
  return widget;
}

}  // namespace hazeboard::test
