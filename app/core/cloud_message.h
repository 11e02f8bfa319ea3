#pragma once
// A cloud failure as the user reads it: the one routine every screen that
// talks to the cloud turns its failures into sentences with. It sits with
// the cloud session so that screens of every area above it can use it.

#include <QString>

#include <exception>

class QWidget;

namespace lumavex {

// The translated sentence for a failure, in the language of `context` (null:
// the application's locale). A CloudError reads by its code (no connection,
// too many tries), then by the first of the service's phrases that its
// message holds (exact case, anywhere in it), else as its own text form: its
// code, a blank and its message. A request refused before it went out
// (CloudRefusal) reads as the translated "could not be done" text, its
// reason being in the log. Any other failure reads as its own text.
QString cloudMessage(const QWidget* context, std::exception_ptr failure);

} // namespace lumavex
