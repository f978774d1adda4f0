// Conversions between the core's byte texts and the window's QStrings.
#pragma once

#include <QString>
#include <string>

namespace vantorel {

// A text of the run as shown in a box: UTF-8 when the bytes are valid UTF-8,
// else GBK (a GBK page's addresses); line ends become plain line breaks.
QString DecodeRunText(const std::string& bytes);

// A box's text as the core reads it (UTF-8).
std::string ToRunText(const QString& text);
QString FromRunText(const std::string& text);

}  // namespace vantorel
