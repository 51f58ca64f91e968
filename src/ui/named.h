#pragma once

namespace ravonde {

// Gives a widget its designer name, by which tests and style sheets find it.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

}  // namespace ravonde
